// Snapshot installs on a worker thread over a second connection: the event loop keeps running,
// its connection reads the state before the install until the commit, a write made there in the
// meantime waits for the commit and is kept, and an install killed halfway leaves nothing of itself.
#include "sync_store_fixture.h"

#include "sync/errors.h"
#include "sync/replica.h"

#include "support/killed_child.h"
#include "support/run_task.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::Author;
using testing::ManualClock;
using testing::query;
using testing::runTask;
using testing::signedSnapshot;
using testing::storedState;
using testing::TestCompany;
using testing::TillFixture;

const SyncScope kiosk = SyncScope::kiosk("b1");

// The head's kiosk snapshot of `count` notes, none of them the till's own.
Snapshot manyNotes(const TestCompany &company, int count)
{
    Snapshot::Fields fields;
    fields.minApp = "1.2.0";
    fields.company = company.company;
    fields.scope = kiosk;
    fields.signer = company.head.id();
    fields.at = 1;
    for (int n = 0; n < count; ++n) {
        const Hlc stamp(1'767'225'600'000 + n / 1000, n % 1000, company.head.id());
        fields.rows.emplace(RowKey{"notes", QStringLiteral("s%1").arg(n, 6, 10, QLatin1Char('0'))},
                            RowState({{"body", ColumnValue{QStringLiteral("note %1").arg(n), stamp}},
                                      {"count", ColumnValue{std::int64_t(n), stamp}}}));
    }
    return signedSnapshot(company.head.key, std::move(fields));
}

// True while another connection holds the file's write lock, found without waiting for it.
bool someoneWrites(SqliteDatabase &probe)
{
    try {
        probe.execute("BEGIN IMMEDIATE");
    } catch (const DatabaseError &) {
        return true;
    }
    probe.execute("ROLLBACK");
    return false;
}

// A till of the test company with the head's first batch of two notes, before any snapshot.
void tillWithOneNote(const TestCompany &company, ManualClock &clock, const QString &path)
{
    TillFixture till(company, clock, path, true);
    till.database().execute("CREATE TABLE IF NOT EXISTS lockouts (cashier TEXT PRIMARY KEY, failed INTEGER)");
    Author head(company.head, clock);
    ASSERT_EQ(runTask(till.replica().receive(
                  head.next(kiosk, {LocalWrite{"notes", "a", ChangeOp::update, {{"body", QStringLiteral("first")}}},
                                    LocalWrite{"notes", "b", ChangeOp::update, {{"body", QStringLiteral("second")}}}}))),
              ReceiveResult::applied);
}

SqliteDatabase probeOf(const QString &path)
{
    SqliteDatabase probe = testing::openTillDatabase(path);
    probe.execute("PRAGMA busy_timeout = 0");
    return probe;
}

TEST(SnapshotInstallOnWorker, TheLoopRunsReadsTheOldStateAndItsWritesWaitForTheCommit)
{
    const TestCompany company;
    ManualClock clock;
    QTemporaryDir dir;
    const QString path = dir.filePath("till.db");
    tillWithOneNote(company, clock, path);
    TillFixture till(company, clock, path, true);
    SqliteDatabase probe = probeOf(path);
    const Snapshot snapshot = manyNotes(company, 30'000);

    int turns = 0;
    std::vector<std::string> readWhileWriting;
    bool wroteWhileWriting = false;
    QTimer loop;
    QObject::connect(&loop, &QTimer::timeout, [&] {
        ++turns;
        if (wroteWhileWriting || !someoneWrites(probe))
            return;
        readWhileWriting = query(till.database(), "SELECT count(*) FROM notes");
        // A PIN lockout made while the install writes: it waits for the commit, then is kept.
        till.database().execute("INSERT INTO lockouts (cashier, failed) VALUES ('ani', 3)");
        wroteWhileWriting = true;
    });
    loop.start(1);

    EXPECT_EQ(runTask(till.replica().installSnapshot(snapshot)), SnapshotResult::installed);
    loop.stop();

    EXPECT_GT(turns, 1);
    ASSERT_TRUE(wroteWhileWriting) << "the install's transaction was never seen open";
    EXPECT_EQ(readWhileWriting, std::vector<std::string>{"2"});
    EXPECT_EQ(query(till.database(), "SELECT count(*) FROM notes"), std::vector<std::string>{"30002"});
    EXPECT_EQ(query(till.database(), "SELECT cashier, failed FROM lockouts"), std::vector<std::string>{"ani|3"});
    EXPECT_EQ(till.store().snapshot(kiosk)->snapshot, snapshot);
    EXPECT_EQ(*runTask(till.replica().read("notes", "s029999")),
              (SyncColumns{{"body", QStringLiteral("note 29999")}, {"count", std::int64_t(29'999)}}));

    // The same snapshot again is held, and a refusal comes back from the worker as it is.
    EXPECT_EQ(runTask(till.replica().installSnapshot(snapshot)), SnapshotResult::held);
    Snapshot::Fields straddling;
    straddling.minApp = "1.2.0";
    straddling.company = company.company;
    straddling.scope = kiosk;
    straddling.signer = company.head.id();
    straddling.cut = {{company.head.id(), 1}};
    straddling.at = 2;
    try {
        runTask(till.replica().installSnapshot(signedSnapshot(company.head.key, straddling)));
        ADD_FAILURE() << "a snapshot cutting through a stored batch was taken";
    } catch (const BatchRejected &rejected) {
        EXPECT_EQ(rejected.message(), "A batch of " + company.head.id().toStdString() + " straddles the snapshot cut");
    }
}

TEST(SnapshotInstallOnWorker, AnInstallKilledHalfwayLeavesTheStateBeforeItAndRunsAgain)
{
    const TestCompany company;
    ManualClock clock;
    QTemporaryDir dir;
    const QString path = dir.filePath("till.db");
    tillWithOneNote(company, clock, path);
    std::vector<std::string> before;
    {
        TillFixture till(company, clock, path, true);
        before = storedState(till.database());
    }
    const Snapshot snapshot = manyNotes(company, 100'000);

    const testing::KilledChild installer = testing::runUntilKilled(
        [&](const testing::ReportDone &report) {
            TillFixture till(company, clock, path, true);
            SqliteDatabase probe = probeOf(path);
            QTimer loop;
            QObject::connect(&loop, &QTimer::timeout, [&] {
                if (someoneWrites(probe))
                    report(1);
            });
            loop.start(1);
            runTask(till.replica().installSnapshot(snapshot), std::chrono::minutes(5));
            report(2);
        },
        1);
    ASSERT_TRUE(installer.killed) << "the install ended by itself with " << installer.exitCode;
    ASSERT_EQ(installer.lastReported, 1) << "the install was not killed while it wrote";

    TillFixture till(company, clock, path, true);
    EXPECT_EQ(query(till.database(), "PRAGMA cipher_integrity_check"), std::vector<std::string>{});
    EXPECT_EQ(query(till.database(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(storedState(till.database()), before);

    EXPECT_EQ(runTask(till.replica().installSnapshot(snapshot), std::chrono::minutes(5)), SnapshotResult::installed);
    EXPECT_EQ(query(till.database(), "SELECT count(*) FROM notes"), std::vector<std::string>{"100002"});
}

} // namespace
} // namespace kuvra
