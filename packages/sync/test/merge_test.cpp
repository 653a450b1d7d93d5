/*
 * Fixes the merge rules with small tables of cases: mergeChange applies one change to a row's
 * state, and mergeRows folds another replica's state into it. In record tables each column keeps
 * its latest stamp, and a delete is one more stamp beside the columns, so a row is live again once
 * a column is later than it. Event and ledger rows keep whatever was inserted first. The helpers
 * build states and changes for a single row, with times of a few milliseconds so that each case
 * can be read at a glance.
 */
#include "sync/errors.h"
#include "sync/merge.h"

#include <gtest/gtest.h>

#include <functional>

namespace kuvra {
namespace {

const TableSpec record{MergeKind::record, ScopeLevel::branch, std::nullopt, {}};
const TableSpec event{MergeKind::event, ScopeLevel::kiosk, std::nullopt, {}};
const TableSpec ledger{MergeKind::ledger, ScopeLevel::branch, std::nullopt, {}};

// The middle part of the stamp stays 0, so two stamps of the same millisecond are ordered by their
// node alone.
Hlc at(std::int64_t millis, const char *node = "n1") { return Hlc(millis, 0, QString::fromLatin1(node)); }

// op lets the same helper build inserts. The table and row are fixed here, and the violation
// messages below repeat them.
Change update(std::int64_t millis, SyncColumns cols, ChangeOp op = ChangeOp::update, const char *node = "n1")
{
    return Change(at(millis, node), "sales", "r1", op, std::move(cols));
}

Change remove(std::int64_t millis) { return Change(at(millis), "sales", "r1", ChangeOp::remove); }

RowState row(RowState::Columns columns, std::optional<Hlc> deletedAt = std::nullopt)
{
    return RowState(std::move(columns), std::move(deletedAt));
}

// Every column carries its own stamp, which is why one row can hold values from different times
// and devices.
std::pair<QString, ColumnValue> col(const char *name, SyncValue value, std::int64_t millis, const char *node = "n1")
{
    return {QString::fromLatin1(name), ColumnValue{std::move(value), at(millis, node)}};
}

// Names the integer type outright, so that a plain literal does not have to be matched to one of
// SyncValue's alternatives.
SyncValue num(std::int64_t value) { return value; }

struct MergeCase {
    const char *name;
    const TableSpec *spec;
    // nullopt means the row has not been seen, which differs from a row that was deleted.
    std::optional<RowState> state;
    Change change;
    RowState expected;
};

// GoogleTest finds this by its name and argument types and prints the case's name in place of the
// object's bytes.
void PrintTo(const MergeCase &c, std::ostream *out) { *out << c.name; }

class MergeChange : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeChange, GivesTheNextState)
{
    const MergeCase &c = GetParam();
    EXPECT_EQ(mergeChange(*c.spec, c.state, c.change), c.expected);
}

// Stamps are compared column by column: b at 3 joins a row whose a is at 5, because nothing is
// held for b. On an equal stamp the held value stays, while n2 beats n1 in the same millisecond.
// After a delete at 6, an update at 5 is stored but leaves the row dead; one at 7 revives it, and
// the delete's stamp stays. For event and ledger rows the stamp does not matter: the held insert
// survives both a later one and an earlier one. The names become test names, so they must be
// unique and contain only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, MergeChange,
    ::testing::Values(
        MergeCase{"insertIntoNothing", &record, std::nullopt, update(5, {{"a", num(1)}}, ChangeOp::insert),
                  row({col("a", num(1), 5)})},
        MergeCase{"newerWins", &record, row({col("a", num(1), 5)}), update(7, {{"a", num(2)}}), row({col("a", num(2), 7)})},
        MergeCase{"olderLoses", &record, row({col("a", num(2), 7)}), update(5, {{"a", num(1)}}), row({col("a", num(2), 7)})},
        MergeCase{"equalStampKeepsHeld", &record, row({col("a", num(1), 5)}), update(5, {{"a", num(9)}}),
                  row({col("a", num(1), 5)})},
        MergeCase{"laterNodeBreaksTie", &record, row({col("a", num(1), 5, "n1")}),
                  update(5, {{"a", num(9)}}, ChangeOp::update, "n2"), row({col("a", num(9), 5, "n2")})},
        MergeCase{"missingColumnTakenEvenWhenOlder", &record, row({col("a", num(1), 5)}), update(3, {{"b", true}}),
                  row({col("a", num(1), 5), col("b", true, 3)})},
        MergeCase{"insertOnExistingIsAnUpdate", &record, row({col("a", num(1), 5)}),
                  update(6, {{"a", std::monostate{}}}, ChangeOp::insert), row({col("a", std::monostate{}, 6)})},
        MergeCase{"deleteOfUnseenRow", &record, std::nullopt, remove(6), row({}, at(6))},
        MergeCase{"deleteKeepsColumns", &record, row({col("a", num(1), 5)}), remove(6), row({col("a", num(1), 5)}, at(6))},
        MergeCase{"olderDeleteKeepsNewerOne", &record, row({col("a", num(1), 5)}, at(8)), remove(6),
                  row({col("a", num(1), 5)}, at(8))},
        MergeCase{"updateBeforeDeleteStaysDead", &record, row({col("a", num(1), 5)}, at(6)), update(5, {{"b", num(2)}}),
                  row({col("a", num(1), 5), col("b", num(2), 5)}, at(6))},
        MergeCase{"updateAfterDeleteRevives", &record, row({col("a", num(1), 5)}, at(6)), update(7, {{"b", num(2)}}),
                  row({col("a", num(1), 5), col("b", num(2), 7)}, at(6))},
        MergeCase{"firstEventInsert", &event, std::nullopt, update(5, {{"a", num(1)}}, ChangeOp::insert),
                  row({col("a", num(1), 5)})},
        MergeCase{"secondEventInsertChangesNothing", &event, row({col("a", num(1), 5)}),
                  update(9, {{"a", num(2)}, {"b", num(3)}}, ChangeOp::insert), row({col("a", num(1), 5)})},
        MergeCase{"secondLedgerInsertChangesNothing", &ledger, row({col("a", num(1), 9)}),
                  update(5, {{"a", num(2)}}, ChangeOp::insert), row({col("a", num(1), 9)})}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(MergeChange, RevivedRowShowsEveryColumn)
{
    // b at 5 is older than the delete at 6, so it is kept in the state but does not bring the row
    // back.
    const RowState dead = mergeChange(record, row({col("a", num(1), 5)}, at(6)), update(5, {{"b", num(2)}}));
    EXPECT_FALSE(dead.isLive());
    const RowState revived = mergeChange(record, dead, update(7, {{"c", num(3)}}));
    EXPECT_TRUE(revived.isLive());
    // The update at 7 carried only c, yet a and b show as well. Dropping the columns when the row
    // died would lose them here.
    EXPECT_EQ(revived.values(), (SyncColumns{{"a", num(1)}, {"b", num(2)}, {"c", num(3)}}));
    // Columns keep the order in which they first appeared.
    ASSERT_EQ(revived.columns().size(), 3u);
    EXPECT_EQ(revived.columns()[0].first, "a");
    EXPECT_EQ(revived.columns()[2].first, "c");
}

TEST(MergeChange, UpdatesAndDeletesOfInsertOnlyRowsAreViolations)
{
    const RowState held = row({col("a", num(1), 5)});
    // Event and ledger tables are refused alike, and the text names the kind, the operation and
    // the row.
    const struct {
        const TableSpec *spec;
        Change change;
        const char *message;
    } cases[] = {
        {&event, update(6, {{"a", num(2)}}), "sales is insert-only (event); got update on r1"},
        {&event, remove(6), "sales is insert-only (event); got delete on r1"},
        {&ledger, update(6, {{"a", num(2)}}), "sales is insert-only (ledger); got update on r1"},
    };
    for (const auto &c : cases) {
        try {
            mergeChange(*c.spec, held, c.change);
            ADD_FAILURE() << c.message;
        } catch (const SyncViolation &violation) {
            EXPECT_EQ(violation.message(), c.message);
            EXPECT_EQ(std::string(violation.what()), std::string("SyncViolation: ") + c.message);
        }
    }
    // The refusal does not depend on a held row. In a record table the same delete of an unseen
    // row leaves a tombstone.
    EXPECT_THROW(mergeChange(ledger, std::nullopt, remove(6)), SyncViolation);
}

// held is this replica's state and other the one folded in. The order matters on equal stamps,
// where held wins.
struct RowsCase {
    const char *name;
    const TableSpec *spec;
    std::optional<RowState> held;
    RowState other;
    RowState expected;
};

void PrintTo(const RowsCase &c, std::ostream *out) { *out << c.name; }

class MergeRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(MergeRows, FoldsTheOtherState)
{
    const RowsCase &c = GetParam();
    EXPECT_EQ(mergeRows(*c.spec, c.held, c.other), c.expected);
}

// In columnsByStamp, a is taken at 7 over 5, b stays at 9 over 8, and c is taken at 1 because it
// was missing. The later delete wins from either side; if no column is newer, the row is reduced
// to its delete stamp, unlike in mergeChange, where a deleted row keeps its columns. In
// deleteFromEitherSide the column at 7 is later than the delete at 6, so the row stays live and
// keeps both.
INSTANTIATE_TEST_SUITE_P(
    Table, MergeRows,
    ::testing::Values(
        RowsCase{"deadOverNothingIsATombstone", &record, std::nullopt, row({col("a", num(1), 5)}, at(6)), row({}, at(6))},
        RowsCase{"liveOverNothing", &record, std::nullopt, row({col("a", num(1), 5)}), row({col("a", num(1), 5)})},
        RowsCase{"columnsByStamp", &record, row({col("a", num(1), 5), col("b", num(1), 9)}),
                 row({col("a", num(2), 7), col("b", num(2), 8), col("c", num(2), 1)}),
                 row({col("a", num(2), 7), col("b", num(1), 9), col("c", num(2), 1)})},
        RowsCase{"tieKeepsHeld", &record, row({col("a", num(1), 5)}), row({col("a", num(2), 5)}), row({col("a", num(1), 5)})},
        RowsCase{"laterDeleteWinsAndBares", &record, row({col("a", num(1), 5)}, at(3)), row({}, at(6)), row({}, at(6))},
        RowsCase{"deleteFromEitherSide", &record, row({col("a", num(1), 7)}), row({}, at(6)),
                 row({col("a", num(1), 7)}, at(6))},
        RowsCase{"eventKeepsHeld", &event, row({col("a", num(1), 5)}), row({col("a", num(2), 9)}), row({col("a", num(1), 5)})}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(Bare, DropsColumnsOnlyOfDeadRecordRows)
{
    const RowState dead = row({col("a", num(1), 5)}, at(6));
    EXPECT_EQ(bare(record, dead), row({}, at(6)));
    EXPECT_EQ(bare(event, dead), dead);
    // This row has a delete stamp but is live, since its column at 7 is later than 6. bare must
    // look at liveness and not at whether a delete was ever recorded.
    const RowState live = row({col("a", num(1), 7)}, at(6));
    EXPECT_EQ(bare(record, live), live);
}

TEST(RowState, EqualityIgnoresColumnOrderButNotStamps)
{
    EXPECT_EQ(row({col("a", num(1), 5), col("b", num(2), 5)}), row({col("b", num(2), 5), col("a", num(1), 5)}));
    EXPECT_NE(row({col("a", num(1), 5)}), row({col("a", num(1), 6)}));
    // The row is live on both sides, as 5 is later than 4, but the delete stamp still counts: it
    // can decide a later merge.
    EXPECT_NE(row({col("a", num(1), 5)}), row({col("a", num(1), 5)}, at(4)));
    EXPECT_NE(row({col("a", num(1), 5)}), row({col("a", num(1), 5), col("b", num(1), 5)}));
    // A column name may occur only once in a state, whatever the stamps; the constructor refuses
    // the second one.
    EXPECT_THROW(row({col("a", num(1), 5), col("a", num(2), 6)}), ArgumentError);
}

} // namespace
} // namespace kuvra
