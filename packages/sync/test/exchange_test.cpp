// Replication exchanges between a till's encrypted replica and the test Head's sync peer, over
// TCP and through the test relay: what moves in each round, the peer's faults, the offer's rules,
// and random histories that must converge.
#include "exchange_fixture.h"
#include "sync_store_fixture.h"

#include "head/sync_peer.h"
#include "head/test_head.h"
#include "support/run_task.h"
#include "sync/errors.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::ExchangeTill;
using testing::expectedTables;
using testing::HeadConnection;
using testing::ManualClock;
using testing::note;
using testing::product;
using testing::runTask;
using testing::SyncPeer;
using testing::TestCompany;
using testing::TestDevice;
using testing::TestHead;
using testing::TestRelay;

const SyncScope kiosk = SyncScope::kiosk("b1");
const SyncScope branch = SyncScope::branch("b1");

// Ids are padded to five digits, so 7 becomes "s00007" with value "v7", and their text order is
// the same as their number order. appTables() lists rows in id order, so the padding keeps large
// sets easy to compare.
std::map<RowKey, SyncColumns> settingsRows(int count)
{
    std::map<RowKey, SyncColumns> rows;
    for (int i = 0; i < count; ++i)
        rows[RowKey{"settings", QString("s%1").arg(i, 5, 10, QChar('0'))}] = {{"value", QString("v%1").arg(i)}};
    return rows;
}

class ExchangeTest : public ::testing::Test {
protected:
    // Members are built in declaration order: staff2 and peer need company, and head needs both
    // company and clock. The head holds only a raw pointer to the peer, and since head is declared
    // last it is destroyed first, while the peer it points to is still alive. Adding a member
    // above company or below head must keep this order.
    ExchangeTest() : staff2(testing::secondStaff(company)), peer(company, testing::tillManifest())
    {
        peer.scopes = {SyncScope::company(), branch, kiosk};
        peer.know(staff2);
        head.sync = &peer;
    }

    QString path(const char *name) const { return dir.filePath(name); }
    std::int64_t now() const { return clock.nowMs(); }

    // The Head's data before the till first comes: a company snapshot of 4500 rows, products
    // from the company head and notes from the head and another till.
    void seedPeer()
    {
        // The rows go in as one snapshot signed by the company head, while each write() below
        // makes one batch. A fresh till therefore installs 1 snapshot and applies 4 batches: one
        // for the branch, one from the head for the kiosk, and two from staff2.
        peer.seed(SyncScope::company(), company.head, settingsRows(4500), now());
        peer.write(company.head, branch, {product("p1", "Tea", 5000), product("p2", "Rice", 12000)}, now());
        peer.write(company.head, kiosk, {note("n-head", "from head")}, now());
        peer.write(staff2, kiosk, {note("n-other", "other till")}, now());
        // This second batch by the same author rewrites n-other and adds n-other2, so the till has
        // to apply an overwrite from a peer batch as well as plain inserts.
        peer.write(staff2, kiosk, {note("n-other", "other till, again"), note("n-other2", "second")}, now());
    }

    TestCompany company;
    ManualClock clock;
    QTemporaryDir dir;
    TestDevice staff2;
    SyncPeer peer;
    TestHead head{company, clock};
};

// One till goes through four exchanges with the same head, and each step builds on what the
// earlier ones left in both stores. The counts below depend on that history, so adding a write
// early on changes the numbers expected later.
TEST_F(ExchangeTest, RoundsOverTcpMoveOnlyWhatIsNewAndEndWithTheSameRows)
{
    seedPeer();
    ExchangeTill till(company, clock, company.staff, path("till.db"));
    till.write(kiosk, {note("n-till", "rung up")});
    till.write(branch, {product("p1", "Tea, local price", 5500)});

    // 1. Certificates, the company snapshot, every foreign batch; the till's own two go up.
    const SyncResult first = till.exchangeOverTcp(head.port());
    // The snapshot counts under installed and not under applied, which holds the peer's four
    // batches. The two sent are the till's note and its product, one batch for each write() call.
    EXPECT_EQ(first.installed, 1);
    EXPECT_EQ(first.applied, 4);
    EXPECT_EQ(first.duplicates, 0);
    EXPECT_EQ(first.sent, 2);
    EXPECT_TRUE(first.refusals.empty()) << first.refusals.front().reason;
    // The exchange returns when the till is done, so the head's side is waited for before
    // peer.last() is read. Each exchange opens one connection, and each is taken from the head
    // once, which keeps nextConnection() in step with the exchanges.
    ASSERT_TRUE(head.nextConnection().waitForEnd()) << "the session is closed";
    EXPECT_EQ(first.touched, (std::set<QString>{"notes", "products", "settings"}));
    EXPECT_TRUE(till.directory().knownChainOf(staff2.id())) << "the chain came in \"certs\"";
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();
    EXPECT_EQ(peer.last().taken.size(), 2u);
    EXPECT_EQ(peer.last().deviceSent, 2);
    EXPECT_EQ(peer.last().deviceState.at("scopes"), nlohmann::json({"branch:b1", "company", "kiosk:b1"}));
    const std::vector<std::string> tables = till.appTables();
    // The snapshot gives 4500 settings. The products are p1 and p2, with p1 written on both sides
    // but still one row, and the notes are n-head, n-other, n-other2 and n-till.
    EXPECT_EQ(tables.size(), 4500u + 2 + 4);
    EXPECT_EQ(tables, expectedTables(peer.rows()));

    // 2. Only what is new moves; batches the Head sends twice are counted as duplicates.
    peer.write(company.head, kiosk, {note("n-head", "edited at the head")}, now() + 1000);
    // Nothing advances the clock in this test, so the peer's newer writes are given a later time
    // by hand. Without it the edit of n-head would carry the same time as the write it replaces.
    peer.write(staff2, branch, {product("p3", "Salt", 3000)}, now() + 1000);
    till.write(kiosk, {note("n-till2", "another sale")});
    peer.faults.duplicateBatches = true;
    const SyncResult second = till.exchangeOverTcp(head.port());
    peer.faults.duplicateBatches = false;
    ASSERT_TRUE(head.nextConnection().waitForEnd());
    EXPECT_EQ(second.installed, 0);
    // The two new peer batches each arrive twice: the first copies are applied and the second
    // copies are the two duplicates. The four batches from the first exchange are not sent again,
    // or they would raise this count.
    EXPECT_EQ(second.applied, 2);
    EXPECT_EQ(second.duplicates, 2);
    EXPECT_EQ(second.sent, 1);
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();
    EXPECT_EQ(peer.last().taken.size(), 1u);
    EXPECT_EQ(till.appTables(), expectedTables(peer.rows()));

    // A Head that has nothing: the till passes on its published snapshot in frames of at most
    // 2000 rows and every batch it holds, each with the chain that checks it.
    {
        // This peer is never told about staff2, unlike the fixture's. It can take staff2's batches
        // without a complaint only because the till sends the chain along with them.
        SyncPeer empty(company, testing::tillManifest());
        empty.scopes = peer.scopes;
        TestHead other(company, clock);
        other.sync = &empty;
        const SyncResult pushed = till.exchangeOverTcp(other.port());
        ASSERT_TRUE(other.nextConnection().waitForEnd());
        // The nine batches are the peer's first four, its two from the second exchange and the
        // till's own three. The snapshot is not part of this count, and 4500 rows split into
        // frames of 2000, 2000 and 500.
        EXPECT_EQ(pushed.sent, 9);
        EXPECT_TRUE(empty.last().complaints.empty()) << empty.last().complaints.front();
        EXPECT_EQ(empty.last().rowFrames, (std::vector<std::size_t>{2000, 2000, 500}));
        ASSERT_EQ(empty.last().snapshots.size(), 1u);
        EXPECT_EQ(empty.last().taken.size(), 9u);
        EXPECT_EQ(expectedTables(empty.rows()), expectedTables(peer.rows()));
    }

    // 3. The Head compacts the kiosk scope; the till installs it, drops what it covers and keeps
    // the same rows.
    till.write(kiosk, {note("n-till3", "pushed before the cut")});
    // The note has to reach the head before it compacts, so that the cut covers it. This is why
    // the next exchange has nothing to send and the till's kiosk batches can all be dropped.
    ASSERT_TRUE(till.exchangeOverTcp(head.port()).refusals.empty());
    EXPECT_TRUE(head.nextConnection().waitForEnd());
    peer.compact(kiosk, company.head, now() + 2000);
    const SyncResult third = till.exchangeOverTcp(head.port());
    ASSERT_TRUE(head.nextConnection().waitForEnd());
    EXPECT_EQ(third.installed, 1);
    EXPECT_EQ(third.sent, 0);
    EXPECT_TRUE(third.refusals.empty()) << third.refusals.front().reason;
    // The rows of the dropped batches now live in the snapshot, so an empty batch list must go
    // together with a stored snapshot and unchanged tables.
    EXPECT_TRUE(till.store().batchesIn(kiosk).empty());
    ASSERT_TRUE(till.store().snapshot(kiosk));
    EXPECT_EQ(till.appTables(), expectedTables(peer.rows()));

    // Writes after the cut still go up on top of it.
    till.write(kiosk, {note("n-till", "after the cut")});
    const SyncResult fourth = till.exchangeOverTcp(head.port());
    ASSERT_TRUE(head.nextConnection().waitForEnd());
    // Only the batch above the cut is sent. The till's earlier kiosk batches are neither stored
    // nor offered any more, yet its numbering has to go on from where the cut ended for the peer
    // to take this one.
    EXPECT_EQ(fourth.sent, 1);
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();
    EXPECT_EQ(till.appTables(), expectedTables(peer.rows()));
}

TEST_F(ExchangeTest, ThroughTheRelay)
{
    seedPeer();
    ExchangeTill till(company, clock, company.staff, path("till.db"));
    till.write(kiosk, {note("n-till", "rung up")});
    TestRelay relay;
    // The meeting point is derived from the real time of day and not from the manual clock. It is
    // computed once and given to both sides, so they cannot end up at different points if the time
    // moves on between two calls.
    const QString point = company.secret.meetingPoint(QDateTime::currentDateTimeUtc());
    // The head takes its place at the relay before the till opens its session there.
    head.hostAt(relay, point);
    const SyncResult result = till.exchangeOver(runTask(till.openAtRelay(relay, point)));
    ASSERT_TRUE(head.nextConnection().waitForEnd());
    EXPECT_EQ(result.installed, 1);
    EXPECT_EQ(result.applied, 4);
    EXPECT_EQ(result.sent, 1);
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();
    EXPECT_EQ(till.appTables(), expectedTables(peer.rows()));
}

} // namespace
} // namespace kuvra

namespace kuvra {
namespace {

// What an exchange came to: its refusals' reasons, or its failure.
std::string outcomeOf(const std::function<SyncResult()> &run)
{
    // Both endings become one string so that a table can state them. A refusal leaves the exchange
    // running and gives, for example, "ok; batch: Unknown device pos-ghost (installed 1, applied
    // 4, sent 1)", while an exception gives "failed: " and its what() text.
    try {
        const SyncResult result = run();
        std::string reasons = "ok";
        for (const SyncRefusal &refusal : result.refusals)
            reasons += "; " + refusal.kind + ": " + refusal.reason;
        return reasons + " (installed " + std::to_string(result.installed) + ", applied " + std::to_string(result.applied)
               + ", sent " + std::to_string(result.sent) + ")";
    } catch (const std::exception &error) {
        return std::string("failed: ") + error.what();
    }
}

TEST_F(ExchangeTest, PeerFaultsAreRecordedOrEndTheExchangeAndTheSessionIsAlwaysClosed)
{
    using Faults = testing::SyncPeerFaults;
    // expected is only the start of the outcome. Rows can thus leave out wording that comes from
    // elsewhere, such as the rest of a TypeError message, or leave out the counts.
    struct Case {
        const char *name;
        std::function<void(Faults &)> set;
        std::string expected;
    };
    // A refused snapshot lowers installed to 0 but leaves applied at 4, because the batches after
    // it are still taken. Faults that end the exchange start with "failed", and those the till
    // gets over, such as a snapshot cut off and then sent whole, give the same line as the clean
    // case.
    const std::vector<Case> cases = {
        {"clean", [](Faults &) {}, "ok (installed 1, applied 4, sent 1)"},
        {"done first", [](Faults &f) { f.doneFirst = true; }, "ok (installed 0, applied 0, sent 0)"},
        {"count 0 with rows after it", [](Faults &f) { f.countZero = true; },
         "ok; snapshot: malformed snapshot: A snapshot's rows don't match its header (installed 0, applied 4, sent 1)"},
        {"snapshot cut off mid-rows, then whole", [](Faults &f) { f.snapshotCutOff = true; }, "ok (installed 1, applied 4, sent 1)"},
        {"rows with no header", [](Faults &f) { f.rowsWithoutHeader = true; }, "ok (installed 1, applied 4, sent 1)"},
        {"text from", [](Faults &f) { f.textFrom = true; }, "failed: TypeError: "},
        {"to mismatch", [](Faults &f) { f.toMismatch = true; }, "ok; batch: malformed batch: "},
        {"unknown author", [](Faults &f) { f.unknownAuthor = true; },
         "ok; batch: Unknown device pos-ghost (installed 1, applied 4, sent 1)"},
        {"snapshot signed by a branch head", [](Faults &f) { f.branchSignedSnapshot = true; },
         "ok; snapshot: snapshot: head-b1 may not sign a snapshot of company (installed 0, applied 4, sent 1)"},
        {"behind", [](Faults &f) { f.behind = true; }, "ok (installed 1, applied 4, sent 1)"},
        {"hangs up mid-snapshot", [](Faults &f) { f.cutAfter = 4; },
         "failed: SessionRejected: The peer closed the session before done"},
        {"a count of 10^12", [](Faults &f) { f.hugeCount = true; },
         "ok; snapshot: malformed snapshot: A snapshot's count of 1000000000000 is outside 0 to 1000000 (installed 0, applied 4, sent 1)"},
        {"2001 rows in one frame", [](Faults &f) { f.oversizedFrame = true; },
         "ok; snapshot: malformed snapshot: A rows frame of 2001 rows is more than 2000 (installed 0, applied 4, sent 1)"},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own peer, head and till, so no fault, row or version mark carries
        // over into the next. The peer is again seeded with one snapshot and four batches, which
        // the counts in the table rely on.
        testing::SyncPeer faulty(company, testing::tillManifest());
        faulty.scopes = peer.scopes;
        faulty.know(staff2);
        faulty.seed(SyncScope::company(), company.head, settingsRows(4500), now());
        faulty.write(company.head, branch, {product("p1", "Tea", 5000)}, now());
        faulty.write(company.head, kiosk, {note("n-head", "from head")}, now());
        faulty.write(staff2, kiosk, {note("n-other", "other till")}, now());
        faulty.write(staff2, kiosk, {note("n-other2", "second")}, now());
        c.set(faulty.faults);
        TestHead faultyHead(company, clock);
        faultyHead.sync = &faulty;
        // The index gives each till a database file of its own in the shared directory: fault0.db,
        // fault1.db and so on. The pointer from c_str() is valid just until the end of this
        // statement, which is enough because path() returns a new QString.
        ExchangeTill till(company, clock, company.staff, path(("fault" + std::to_string(index++) + ".db").c_str()));
        till.write(kiosk, {note("n-till", "rung up")});
        SyncResult result;
        // outcomeOf() hands back only text, so the lambda also stores the result outside for the
        // checks below. If the exchange throws, the assignment never happens and result keeps its
        // default values.
        const std::string outcome = outcomeOf([&] {
            result = till.exchangeOverTcp(faultyHead.port());
            return result;
        });
        // substr() takes at most what is there, so an outcome shorter than expected fails the
        // comparison and does not throw.
        EXPECT_EQ(outcome.substr(0, c.expected.size()), c.expected);
        EXPECT_TRUE(faultyHead.nextConnection().waitForEnd()) << "the session is closed";
        if (std::string(c.name) == "behind") {
            // Being behind is reported once for each scope and is not a refusal: the outcome line
            // stays "ok" with the usual counts.
            EXPECT_EQ(result.problems, (std::vector<std::string>{
                                           "company: behind a snapshot the head has yet to back up",
                                           "branch:b1: behind a snapshot the head has yet to back up",
                                           "kiosk:b1: behind a snapshot the head has yet to back up"}));
        }
        if (std::string(c.name) == "text from") {
            // The batches that came before the broken message were taken before it ended the exchange.
            EXPECT_EQ(till.store().versionVector().seqOf(kiosk, staff2.id()), 2);
            // The head also wrote a branch batch before this one and still stands at 1 here,
            // because sequence numbers run separately for each scope and author. staff2 wrote two
            // kiosk batches and stands at 2.
            EXPECT_EQ(till.store().versionVector().seqOf(kiosk, company.head.id()), 1);
        }
        if (std::string(c.name) == "done first") {
            EXPECT_FALSE(faulty.last().deviceSent) << "the device did not answer";
        }
        if (std::string(c.name) == "clean") {
            EXPECT_GT(result.snapshotBytesPeak, 0u);
        }
        if (std::string(c.name) == "a count of 10^12" || std::string(c.name) == "2001 rows in one frame") {
            // Refused before a row was kept; the rows that followed were dropped as they came.
            EXPECT_EQ(result.snapshotBytesPeak, 0u);
            // One refusal covers the header and all the rows that follow it, so dropped frames
            // don't add entries of their own.
            ASSERT_EQ(result.refusals.size(), 1u);
            EXPECT_EQ(result.refusals[0].body.at("scope"), "company");
        }
    }
}

// Answers the device's opening with a snapshot header nested 100,000 deep.
class DeepHeaderPeer final : public testing::SyncService {
public:
    void opened(HeadConnection &connection) override
    {
        // The text is put together by hand, and its brackets are balanced, so depth is the only
        // thing wrong with it. It goes out as soon as the connection opens, before the device has
        // been read.
        connection.sendSealed(QByteArray(R"({"t":"snapshot","header":)") + QByteArray(100000, '[')
                              + QByteArray(100000, ']') + "}");
    }
    void received(HeadConnection &, const nlohmann::json &) override {}
};

TEST_F(ExchangeTest, AHeaderNestedTooDeepEndsTheExchangeWithAFormatError)
{
    DeepHeaderPeer deep;
    TestHead deepHead(company, clock);
    deepHead.sync = &deep;
    ExchangeTill till(company, clock, company.staff, path("deep.db"));
    EXPECT_EQ(outcomeOf([&] { return till.exchangeOverTcp(deepHead.port()); }),
              "failed: FormatError: JSON nested deeper than 64 levels");
    EXPECT_TRUE(deepHead.nextConnection().waitForEnd()) << "the session is closed";
}

TEST_F(ExchangeTest, APeerThatGoesQuietFor120SecondsEndsTheExchange)
{
    seedPeer();
    peer.faults.idle = true;
    ExchangeTill till(company, clock, company.staff, path("till.db"));
    // The session is opened outside the coroutine and held here, because exchange() works on it by
    // reference until the coroutine has finished.
    auto session = runTask(till.openOverTcp(head.port()));
    std::string failure;
    bool finished = false;
    // The closure is named: the coroutine reads its captures through it while it runs.
    auto body = [&]() -> QCoro::Task<void> {
        try {
            auto exchanging = exchange(*session, till.directory(), till.replica(), ExchangeOptions{.clock = &clock});
            co_await std::move(exchanging);
        } catch (const std::exception &error) {
            failure = error.what();
        }
        finished = true;
    };
    auto running = body();
    // The device's "done" means it has answered and waits for the peer's next frame.
    ASSERT_TRUE(testing::spinUntil([&] { return peer.last().deviceSent.has_value(); }));
    // One second short of the limit the exchange must still be running. The spin gives the event
    // loop 50 ms of real time to show a timeout that came too early; its result is ignored because
    // running out is the expected ending.
    clock.advance(119s);
    testing::spinUntil([&] { return finished; }, 50ms);
    EXPECT_FALSE(finished);
    // This brings the silence to exactly 120 seconds, the point at which the wait must end.
    clock.advance(1s);
    ASSERT_TRUE(testing::spinUntil([&] { return finished; }));
    EXPECT_EQ(failure, "SessionRejected: Sync timeout");
    EXPECT_TRUE(head.nextConnection().waitForEnd()) << "the session is closed";
}

// A peer that keeps sending rows within the idle limit: the snapshot is dropped once its rows pass
// the byte limit, and the exchange ends at its overall deadline.
TEST_F(ExchangeTest, EndlessRowsAreCappedAndEndAtTheDeadline)
{
    seedPeer();
    peer.faults.endlessRows = true;
    ExchangeTill till(company, clock, company.staff, path("till.db"));
    auto session = runTask(till.openOverTcp(head.port()));
    // The exchange ends by throwing and so returns no result. The counters and refusals can only
    // be read through this object, which is updated while the exchange runs and must outlive it.
    SyncResult progress;
    constexpr std::size_t limit = 1 << 20;
    const std::int64_t started = now();
    std::string failure;
    bool finished = false;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            auto exchanging = exchange(*session, till.directory(), till.replica(),
                                       ExchangeOptions{.clock = &clock, .snapshotByteLimit = limit, .progress = &progress});
            co_await std::move(exchanging);
        } catch (const std::exception &error) {
            failure = error.what();
        }
        finished = true;
    };
    auto running = body();
    // "state", "certs" and the snapshot header.
    ASSERT_TRUE(testing::spinUntil([&] { return progress.framesRead == 3; }));
    std::size_t frames = progress.framesRead;
    // Time moves one period at a time, and each step waits until the till has read a frame or
    // given up. Advancing twice without a frame in between could reach the 120 second idle limit
    // and end the exchange for the wrong reason. The assertion on the hour stops the loop if the
    // deadline never comes.
    while (!finished) {
        ASSERT_LT(now() - started, 60 * 60'000) << "still running after an hour";
        clock.advance(peer.faults.endlessPeriod);
        ASSERT_TRUE(testing::spinUntil([&] { return finished || progress.framesRead > frames; }));
        frames = progress.framesRead;
    }
    EXPECT_EQ(failure, "SessionRejected: Sync took longer than 30 minutes");
    EXPECT_EQ(now() - started, 30 * 60'000);
    // Three opening frames and one rows frame for each of minutes 1 to 29 make 32. At minute 30
    // the deadline comes first, so no further frame is counted.
    EXPECT_EQ(frames, 3u + 29u) << "a frame each minute until the deadline";
    // The peak must come near the limit, which shows that rows really were kept, but must not pass
    // it: a frame that would go over is refused before it is added.
    EXPECT_GT(progress.snapshotBytesPeak, limit / 2);
    EXPECT_LE(progress.snapshotBytesPeak, limit);
    ASSERT_EQ(progress.refusals.size(), 1u);
    EXPECT_EQ(progress.refusals[0].reason, "malformed snapshot: A snapshot's rows take more than 1048576 bytes");
    // A count of 1,000,000 is the highest a header may state, so the header itself is accepted and
    // the byte limit is what stops this snapshot.
    EXPECT_EQ(progress.refusals[0].body.at("count"), 1'000'000);
    EXPECT_EQ(progress.installed, 0);
    EXPECT_TRUE(head.nextConnection().waitForEnd()) << "the session is closed";
}

// The offer without a network: level order, scopes not held, and snapshots the peer has or is
// behind.
TEST_F(ExchangeTest, OfferFollowsLevelsAndSnapshotMarks)
{
    ExchangeTill till(company, clock, company.staff, path("till.db"));
    // No exchange brings certificates in this test, so the chains of both signers are added by
    // hand before their batches and snapshot are handed to the replica.
    till.directory().add(staff2.chain);
    till.directory().add(company.head.chain);
    for (const ChangeBatch &batch : {peer.write(staff2, kiosk, {note("a", "1")}, now()),
                                     peer.write(staff2, kiosk, {note("b", "2")}, now())})
        ASSERT_EQ(runTask(till.replica().receive(batch)), ReceiveResult::applied);
    // The cut covers staff2's two batches, so its mark for the kiosk scope stands at staff2's
    // sequence 2. The till's three writes below come after it and are not covered.
    const Snapshot snapshot = peer.compact(kiosk, company.head, now());
    ASSERT_EQ(runTask(till.replica().installSnapshot(snapshot)), SnapshotResult::installed);
    till.write(kiosk, {note("c", "3")});
    till.write(branch, {product("p", "Tea", 1)});
    till.write(SyncScope::company(), {LocalWrite{"settings", "s", ChangeOp::update, {{"value", QString("x")}}}});

    const auto offer = [&](VersionVector vector, std::map<SyncScope, SnapshotMark> marks) {
        // The scopes are asked for out of level order and include kiosk:b2, which the till does
        // not hold. The offer has to sort the first and leave out the second.
        return runTask(till.replica().offerFor(std::move(vector), {kiosk, SyncScope::kiosk("b2"), SyncScope::company(), branch},
                                               std::move(marks)));
    };
    // The offered batches, read a page of one batch at a time.
    const auto batchesOf = [&](const Replica::Offer &offered) {
        std::vector<ChangeBatch> batches;
        // The range is copied, so moving its cursor leaves the offer as it was. Each page restarts
        // after the last sequence number of the batch just read, and an empty page ends the range.
        for (Replica::BatchRange range : offered.batches) {
            while (true) {
                const std::vector<ChangeBatch> page = runTask(till.replica().offeredBatches(range, 1));
                if (page.empty())
                    break;
                batches.push_back(page.front());
                range.after = page.front().seqTo();
            }
        }
        return batches;
    };
    // Nothing known: the snapshot and every batch above its cut, company first, kiosk last.
    const Replica::Offer fresh = offer({}, {});
    ASSERT_EQ(fresh.snapshots.size(), 1u);
    std::vector<QString> order;
    for (const ChangeBatch &batch : batchesOf(fresh))
        order.push_back(batch.scope().toString());
    // Notes a and b are missing as batches because the snapshot carries them; the one kiosk batch
    // is the till's own note c.
    EXPECT_EQ(order, (std::vector<QString>{"company", "branch:b1", "kiosk:b1"}));
    EXPECT_TRUE(fresh.behind.empty());

    // Holding the snapshot (or one that supersedes it) but not its cut: behind, no kiosk batches.
    SnapshotMark later = snapshot.mark();
    later.id = "another";
    later.at += 1;
    // A peer that names a snapshot while its version vector falls short of the cut can't be helped
    // with batches alone, since those below the cut are gone. The scope is reported as behind, and
    // the two batches left are those for company and branch. A mark with a later time and another
    // id must give the same answer.
    for (const SnapshotMark &mark : {snapshot.mark(), later}) {
        const Replica::Offer behind = offer({}, {{kiosk, mark}});
        EXPECT_TRUE(behind.snapshots.empty());
        EXPECT_EQ(behind.behind, (std::vector<SyncScope>{kiosk}));
        EXPECT_EQ(batchesOf(behind).size(), 2u);
    }
    // Holding it and its cut: only the batch above it.
    VersionVector reached;
    // This is the cut itself: staff2 at 2. The peer now lacks just note c in the kiosk scope,
    // which with the company and branch batches makes three.
    reached.advance(kiosk, staff2.id(), 2);
    const Replica::Offer caughtUp = offer(reached, {{kiosk, snapshot.mark()}});
    EXPECT_TRUE(caughtUp.snapshots.empty() && caughtUp.behind.empty());
    EXPECT_EQ(batchesOf(caughtUp).size(), 3u);
}

// Two tills and the Head write at random and exchange in random order, some rounds with every
// batch sent twice, some cut off mid-way; after a clean round all three hold the same rows.
TEST_F(ExchangeTest, RandomHistoriesConverge)
{
    // Fixed seeds make a failing history repeatable. The engine's sequence is set by the C++
    // standard, and pick() uses a plain remainder because the standard's distributions may give
    // different values on different libraries.
    for (const unsigned seed : {7u, 42u, 2024u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        testing::SyncPeer hub(company, testing::tillManifest());
        hub.scopes = peer.scopes;
        hub.know(staff2);
        TestHead hubHead(company, clock);
        hubHead.sync = &hub;
        ExchangeTill a(company, clock, company.staff, path(("a" + std::to_string(seed) + ".db").c_str()));
        ExchangeTill b(company, clock, staff2, path(("b" + std::to_string(seed) + ".db").c_str()));
        hub.seed(SyncScope::company(), company.head, settingsRows(3), now());

        const auto randomWrite = [&]() -> std::pair<SyncScope, LocalWrite> {
            // Four ids for each table make both tills and the head write the same rows often, so
            // the runs are full of conflicts and not just inserts.
            const QString id = QString::number(pick(4));
            const QString value = QString("v%1").arg(random() % 1000);
            if (pick(2) == 0)
                return {kiosk, note("n" + id, value)};
            return {branch, product("p" + id, value, pick(100))};
        };
        // Faults are reset on every call, so one from an earlier round can't leak into a clean
        // one. In an unclean round pick(3) gives no fault, doubled batches, or a cut after 1 to 6,
        // each about a third of the time.
        const auto sync = [&](ExchangeTill &till, bool clean) {
            hub.faults = {};
            if (!clean) {
                const int fault = pick(3);
                if (fault == 1)
                    hub.faults.duplicateBatches = true;
                if (fault == 2)
                    hub.faults.cutAfter = 1 + pick(6);
            }
            try {
                // Only a rejected session is expected here. Any other exception leaves the lambda
                // and fails the test.
                till.exchangeOverTcp(hubHead.port());
            } catch (const SessionRejected &) {
                // A cut session: what came before the cut stays.
            }
            // An ASSERT in a lambda leaves only the lambda, so after a failure here the steps go
            // on. The peer must have no complaints even when the session was cut.
            ASSERT_TRUE(hubHead.nextConnection().waitForEnd());
            EXPECT_TRUE(hub.last().complaints.empty()) << hub.last().complaints.front();
        };
        for (int step = 0; step < 24; ++step) {
            clock.advance(5ms);
            switch (pick(6)) {
            case 0: { auto [scope, write] = randomWrite(); a.write(scope, {write}); break; }
            case 1: { auto [scope, write] = randomWrite(); b.write(scope, {write}); break; }
            case 2: { auto [scope, write] = randomWrite(); hub.write(company.head, scope, {write}, now()); break; }
            case 3: sync(a, false); break;
            case 4: sync(b, false); break;
            // Compaction happens in about one step in eighteen, a sixth times a third, so tills
            // meet both plain batches and snapshots that cover some of their own.
            case 5: if (pick(3) == 0) hub.compact(kiosk, company.head, now()); break;
            }
        }
        // Till a goes twice because the hub is the only link between the two. The first round
        // brings a's writes up, the second brings b's up and a's down to b, and the third brings
        // b's down to a. With only two rounds a could lack b's last writes.
        sync(a, true);
        sync(b, true);
        sync(a, true);
        const std::vector<std::string> expected = expectedTables(hub.rows());
        EXPECT_EQ(a.appTables(), expected);
        EXPECT_EQ(b.appTables(), expected);
    }
}

} // namespace
} // namespace kuvra
