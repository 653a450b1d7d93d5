/*
 * Draws histories from three devices' clocks and combines each in two ways: change by change with
 * mergeChange, and as two finished replicas with mergeRows. The history applied in its own order
 * is the reference for both. Row ids, values and time steps come from very small ranges, so that
 * changes often meet on the same row and column at nearly the same time. Each history has its own
 * seed, which a failure prints.
 */
#include "sync/merge.h"

#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

// Random histories of three devices' changes must merge to the same rows whatever order they
// arrive in and however often each arrives.
namespace kuvra {
namespace {

using Rows = std::map<RowKey, RowState>;

const std::map<QString, TableSpec> specs = {
    {"items", TableSpec{MergeKind::record, ScopeLevel::branch, std::nullopt, {}}},
    {"punches", TableSpec{MergeKind::event, ScopeLevel::kiosk, std::nullopt, {}}},
};

// The clock is held by pointer, so a Device can move inside the vector while its clock stays in
// place. inserted numbers the device's event rows: d1:0, d1:1 and so on.
struct Device {
    QString id;
    std::unique_ptr<HlcClock> clock;
    int inserted = 0;
};

SyncValue randomValue(std::mt19937 &random)
{
    switch (random() % 4) {
    case 0: return std::monostate{};
    case 1: return random() % 2 == 0;
    // The cast comes before the subtraction because the draw is unsigned; the results run from −2
    // to 2.
    case 2: return std::int64_t(random() % 5) - 2;
    default: return QString::number(random() % 3);
    }
}

std::vector<Change> randomHistory(std::mt19937 &random, testing::ManualClock &time)
{
    std::vector<Device> devices;
    for (const char *id : {"d1", "d2", "d3"})
        devices.push_back(Device{QString::fromLatin1(id), std::make_unique<HlcClock>(QString::fromLatin1(id), time)});
    const QStringList columns = {"a", "b", "c"};
    std::vector<Change> history;
    const int length = 5 + int(random() % 40);
    for (int i = 0; i < length; ++i) {
        // Time stands still, moves on or goes back a little, so stamps often share a millisecond.
        time.set(time.nowMs() + std::int64_t(random() % 4) - 1);
        Device &device = devices[random() % devices.size()];
        // In about a quarter of the rounds the device first hears of an earlier change, so its
        // next stamp falls after that one. Otherwise the clocks run apart, as on devices that are
        // offline.
        if (!history.empty() && random() % 4 == 0)
            device.clock->receive(history[random() % history.size()].hlc());
        // Each change gets a tick of its own, so no two share a stamp. On equal stamps the held
        // value stays, and the result would then depend on the order of arrival.
        const Hlc stamp = device.clock->tick();
        if (random() % 5 == 0) {
            // Event rows are made on one device under its own id, once.
            history.emplace_back(stamp, "punches", device.id + ":" + QString::number(device.inserted++), ChangeOp::insert,
                                 SyncColumns{{"kind", randomValue(random)}});
            continue;
        }
        const QString rowId = QStringLiteral("r%1").arg(random() % 3);
        if (random() % 6 == 0) {
            history.emplace_back(stamp, "items", rowId, ChangeOp::remove);
            continue;
        }
        // Each column is in or out by an even draw, so about one change in eight carries no
        // columns at all.
        SyncColumns cols;
        for (const QString &column : columns) {
            if (random() % 2 == 0)
                cols.emplace(column, randomValue(random));
        }
        history.emplace_back(stamp, "items", rowId, random() % 2 ? ChangeOp::update : ChangeOp::insert, cols);
    }
    return history;
}

// Folds changes into rows starting from nothing; a row not yet seen goes to mergeChange as
// nullopt.
Rows applyAll(const std::vector<Change> &changes)
{
    Rows rows;
    for (const Change &change : changes) {
        const RowKey key{change.table(), change.row()};
        const auto held = rows.find(key);
        std::optional<RowState> current;
        if (held != rows.end())
            current = held->second;
        rows.insert_or_assign(key, mergeChange(specs.at(change.table()), current, change));
    }
    return rows;
}

// Brings rows to the form that mergeRows leaves them in, where a dead record row has lost its
// columns.
Rows bareAll(const Rows &rows)
{
    Rows bared;
    for (const auto &[key, state] : rows)
        bared.emplace(key, bare(specs.at(key.table), state));
    return bared;
}

Rows mergeAll(const Rows &a, const Rows &b)
{
    Rows merged;
    // Rows of a go through mergeRows too, so a dead row that b lacks ends up bare like the others.
    for (const auto &[key, state] : a)
        merged.insert_or_assign(key, mergeRows(specs.at(key.table), std::nullopt, state));
    for (const auto &[key, state] : b) {
        // The held row is looked up in a and not in merged, where a dead row is already bare. With
        // a column stamped 5 and a delete at 6 in a, and another column stamped 7 in b, the row
        // revives and must show both columns.
        const auto held = a.find(key);
        merged.insert_or_assign(key, mergeRows(specs.at(key.table),
                                               held == a.end() ? std::nullopt : std::optional(held->second), state));
    }
    return merged;
}

TEST(MergeConvergence, AnyOrderWithDuplicatesGivesTheSameRows)
{
    constexpr unsigned firstSeed = 20260101;
    constexpr int histories = 300;
    for (unsigned seed = firstSeed; seed < firstSeed + histories; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        testing::ManualClock time;
        const std::vector<Change> history = randomHistory(random, time);
        const Rows expected = applyAll(history);

        for (int ordering = 0; ordering < 4; ++ordering) {
            std::vector<Change> delivered = history;
            const std::size_t duplicates = random() % (history.size() + 1);
            for (std::size_t i = 0; i < duplicates; ++i)
                delivered.push_back(history[random() % history.size()]);
            // std::shuffle may order differently in another standard library, so a seed repeats a
            // failure only with the same one.
            std::shuffle(delivered.begin(), delivered.end(), random);
            // Compares the full states, including the columns that dead rows still hold, which is
            // stricter than the replica check below.
            ASSERT_EQ(applyAll(delivered), expected);
        }

        // Two replicas that each saw part of the history (overlapping) fold into the same rows.
        std::vector<Change> left, right;
        for (const Change &change : history) {
            // 0 goes left only, 1 right only and 2 to both, so no change is lost between the two
            // replicas.
            const auto side = random() % 3;
            if (side != 1)
                left.push_back(change);
            if (side != 0)
                right.push_back(change);
        }
        ASSERT_EQ(mergeAll(applyAll(left), applyAll(right)), bareAll(expected));
    }
}

} // namespace
} // namespace kuvra
