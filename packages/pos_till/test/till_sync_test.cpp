// The till's periodic exchange with the test Head over loopback: single flight, the count of
// unsent writes while the Head is away, a newer company secret, exchanges cut part-way, and
// stopping.
#include "pos_till/till_manifest.h"
#include "pos_till/till_sync.h"
#include "warning_log.h"

#include "head/sync_peer.h"
#include "head/test_head.h"
#include "till/test_till.h"

#include "head_link/device_enrolment.h"
#include "head_link/head_link.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "sync/bytes.h"
#include "sync/replica.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;
using testing::runTask;
using testing::SyncPeer;
using testing::TestCompany;
using testing::TestDevice;
using testing::TestHead;
using testing::TestTill;

const SyncScope branch = SyncScope::branch("b1");
const SyncScope kiosk = SyncScope::kiosk("b1");

class TillSyncTest : public ::testing::Test {
protected:
    // The fixture's members exist before this body runs, so makeSync can already read the port the
    // test Head listens on. The scopes and the presented device are set before any test can start
    // an exchange.
    TillSyncTest()
    {
        peer.scopes = {SyncScope::company(), branch, kiosk};
        head.presenting = &company.branchHead;
        head.sync = &peer;
        sync = makeSync();
    }

    // Stops the exchange before any member goes: sync refers to the till's replica and the clock,
    // and its callbacks capture this fixture.
    ~TillSyncTest() override { runTask(sync->stop()); }

    // The enrolment the till starts with, holding the company's first secret. The secret tests
    // also use it as the value to compare against, so it is built afresh from the fixture at each
    // call and never follows what sync has taken up.
    DeviceEnrolment enrolment() const
    {
        return DeviceEnrolment(device.chain, company.anchor, company.secret,
                               {QStringLiteral("127.0.0.1:%1").arg(head.port())});
    }

    std::unique_ptr<TillSync> makeSync()
    {
        const DeviceEnrolment enrolled = enrolment();
        // One directory is shared by the link and the sync, so both look certificates up in the
        // same place.
        auto directory = std::make_shared<CertificateDirectory>(enrolled.directory());
        HeadLinkOptions options{.directory = directory, .clock = &clock};
        return std::make_unique<TillSync>(TillSync::Parts{
            .directory = directory,
            .enrolmentAction = [this](DeviceEnrolment taken) -> QCoro::Task<void> {
                // Keeps each enrolment handed over, so that a test can tell one call from two and
                // compare what was passed.
                stored.push_back(std::move(taken));
                co_return;
            },
            .link = std::make_unique<HeadLink>(std::make_shared<P256SoftwareKey>(device.key), enrolled, std::move(options)),
            .replica = &till.replica(),
            .afterExchange = [this]() -> QCoro::Task<void> {
                // Counted before the possible throw, so a step that fails counts as run too.
                ++afterExchanges;
                if (afterExchangeFails)
                    throw StateError("The roster did not refresh");
                co_return;
            },
            .clock = &clock,
        });
    }

    // A sale as the till writes it, in the branch's scope.
    void sell(const QString &id)
    {
        // Each call makes one batch, so the till's last number in the branch scope goes up by one
        // per sale. The counts expected from headHolds and unsent rest on this.
        runTask(till.replica().write(branch, {LocalWrite{"pos_sales", id, ChangeOp::insert,
                                                         {{"branch_id", QStringLiteral("b1")}, {"total", std::int64_t{5000}}}}}));
    }

    // The rows of tables as the till and the Head each hold them.
    std::map<RowKey, RowState> tillRows(const std::set<QString> &tables) { return till.store().rowsIn(tables); }
    std::map<RowKey, RowState> headRows(const std::set<QString> &tables) const
    {
        // Only the tables asked for are kept, so rows such as the company's secrets do not upset a
        // comparison with the till.
        std::map<RowKey, RowState> rows;
        for (const auto &[key, state] : peer.rows()) {
            if (tables.contains(key.table))
                rows.emplace(key, state);
        }
        return rows;
    }

    // Waits until the Head has read to the end of every session so far: the till's exchange ends
    // once it has sent its last frame, which the Head may not have read yet.
    void settle()
    {
        // The count of connections already waited for is kept in the fixture, so a second call
        // waits only for the newer ones. ASSERT_TRUE returns from the function it stands in, which
        // therefore has to return void.
        while (settled < head.connectionCount()) {
            ASSERT_TRUE(head.nextConnection().waitForEnd());
            ++settled;
        }
    }

    // The last number of the till's batches that the Head holds in scope.
    std::int64_t headHolds(const SyncScope &scope) const { return peer.versionVector().seqOf(scope, device.id()); }

    // The order of these members matters: peer, head and till are built from the company, clock
    // and directory above them, and sync comes last because it uses nearly all the others.
    TestCompany company;
    ManualClock clock;
    QTemporaryDir dir;
    SyncPeer peer{company, tillManifest()};
    TestHead head{company, clock};
    TestDevice device = testing::otherTillOf(company);
    TestTill till{company, clock, dir.filePath("till.db"), device};
    std::vector<DeviceEnrolment> stored;
    int afterExchanges = 0;
    bool afterExchangeFails = false;
    std::size_t settled = 0;
    std::unique_ptr<TillSync> sync;
};

TEST_F(TillSyncTest, TwoCallsInQuickSuccessionShareOneExchange)
{
    sell("s1");
    // The listener is taken before the exchange starts, so the status announced meanwhile is still
    // there to be read afterwards.
    auto statuses = sync->statuses().listen();
    auto first = sync->syncNow();
    // Called before the first task has been run to its end, so it finds that exchange in flight
    // and joins it. Both results then report the same one batch sent, over one connection and with
    // one after-exchange step.
    auto second = sync->syncNow();
    const std::optional<SyncResult> a = runTask(std::move(first));
    const std::optional<SyncResult> b = runTask(std::move(second));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->sent, 1);
    EXPECT_EQ(b->sent, 1);
    EXPECT_EQ(head.connectionCount(), 1u);
    EXPECT_EQ(afterExchanges, 1);
    EXPECT_EQ(runTask(statuses.next()), TillSyncStatus::synced);
    settle();
    EXPECT_EQ(headHolds(branch), 1);

    // Once it has ended, the next call starts a new exchange.
    ASSERT_TRUE(runTask(sync->syncNow()));
    EXPECT_EQ(head.connectionCount(), 2u);
}

TEST_F(TillSyncTest, WhileTheHeadIsDownUnsentCountsEachWriteSinceTheLastGoodExchange)
{
    auto statuses = sync->statuses().listen();
    head.setDown(true);
    sell("s1");
    // The sale is stored in the till although the exchange fails; it travels with the next good
    // one.
    EXPECT_EQ(runTask(sync->syncNow()), std::nullopt);
    EXPECT_EQ(runTask(statuses.next()), TillSyncStatus::syncFailed);
    EXPECT_EQ(sync->unsent(), std::nullopt) << "no exchange has succeeded since the till opened";
    EXPECT_EQ(afterExchanges, 0);

    head.setDown(false);
    ASSERT_TRUE(runTask(sync->syncNow()));
    EXPECT_EQ(runTask(statuses.next()), TillSyncStatus::synced);
    // The good exchange sets the point to count from: s1 is with the Head, and nothing has been
    // written since.
    EXPECT_EQ(sync->unsent(), 0);

    head.setDown(true);
    for (const char *sale : {"s2", "s3", "s4"}) {
        sell(sale);
        EXPECT_EQ(runTask(sync->syncNow()), std::nullopt);
        // Every failed exchange announces its status, even when the one before it failed as well.
        EXPECT_EQ(runTask(statuses.next()), TillSyncStatus::syncFailed);
    }
    // Four sales are written and one of them went with the last good exchange, which leaves 3. The
    // failed attempts in between neither reset the count nor add to it.
    EXPECT_EQ(sync->unsent(), 3);
    settle();
    EXPECT_EQ(headHolds(branch), 1);

    head.setDown(false);
    ASSERT_TRUE(runTask(sync->syncNow()));
    EXPECT_EQ(sync->unsent(), 0);
    settle();
    // One exchange carries all that was held back: s1 from before and s2 to s4 now make number 4.
    EXPECT_EQ(headHolds(branch), 4);
    EXPECT_EQ(tillRows({"pos_sales"}), headRows({"pos_sales"}));
    EXPECT_EQ(tillRows({"pos_sales"}).size(), 4u);
}

TEST_F(TillSyncTest, AFailedAfterExchangeStepReportsAFailureButCountsTheExchangeAsSent)
{
    auto statuses = sync->statuses().listen();
    sell("s1");
    // The exchange itself goes through; only the step after it throws. The caller and the
    // listeners are told of a failure, yet the batches are with the Head.
    afterExchangeFails = true;
    EXPECT_EQ(runTask(sync->syncNow()), std::nullopt);
    EXPECT_EQ(runTask(statuses.next()), TillSyncStatus::syncFailed);
    // Zero rather than none: the exchange counts as good for this purpose although syncNow
    // returned nothing.
    EXPECT_EQ(sync->unsent(), 0);
    settle();
    EXPECT_EQ(headHolds(branch), 1);
}

TEST_F(TillSyncTest, ANewerCompanySecretIsTakenUpAndStoredOnce)
{
    // The secret reaches the till as an ordinary row in the company scope, signed by the company
    // Head, so the first exchange has to bring it in before the link can change over.
    peer.write(company.head, SyncScope::company(),
               {LocalWrite{"sync_secrets", "s1", ChangeOp::insert,
                           {{"secret", QString::fromStdString(bytes::toBase64UrlText(company.nextSecret.secret()))},
                            {"generation", std::int64_t{1}},
                            {"at", clock.nowMs()}}}},
               clock.nowMs());
    ASSERT_TRUE(runTask(sync->syncNow()));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], enrolment().withSecret(company.nextSecret));
    EXPECT_EQ(sync->link().enrolment().secret().generation(), 1);

    ASSERT_TRUE(runTask(sync->syncNow()));
    EXPECT_EQ(stored.size(), 1u) << "the link already holds that generation";
    // The first connection is taken and dropped, since that session began before the till knew the
    // new secret. The second is the one whose generation matters.
    head.nextConnection();
    EXPECT_EQ(head.nextConnection().record().generation, 1) << "the next session uses the new secret";
}

TEST_F(TillSyncTest, ASecretOfTheSameGenerationChangesNothing)
{
    peer.write(company.head, SyncScope::company(),
               {LocalWrite{"sync_secrets", "s0", ChangeOp::insert,
                           {{"secret", QString::fromStdString(bytes::toBase64UrlText(company.secret.secret()))},
                            {"generation", std::int64_t{0}},
                            {"at", clock.nowMs()}}}},
               clock.nowMs());
    ASSERT_TRUE(runTask(sync->syncNow()));
    // Shows that the row did arrive. Without this check an empty stored could also mean that the
    // till never received the secret.
    ASSERT_TRUE(till.replica().issuedSecret());
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(sync->link().enrolment(), enrolment());
}

TEST_F(TillSyncTest, AnExchangeCutPartWayIsRetriedAndTheHeadHoldsEachBatchOnce)
{
    for (const char *sale : {"s1", "s2", "s3"})
        sell(sale);
    // The punch goes in the kiosk scope, which has numbers of its own: the sales are 1 to 3 in the
    // branch scope and the punch is 1 in the kiosk scope.
    runTask(till.replica().write(kiosk, {LocalWrite{"attendance_kiosk_punches", "pn1", ChangeOp::insert,
                                                    {{"person_id", QStringLiteral("p1")}, {"kind", QStringLiteral("in")}}}}));
    const std::set<QString> tables{"pos_sales", "attendance_kiosk_punches"};
    // Each case sets one of the two faults and leaves the other at -1, which turns it off.
    const struct {
        const char *name;
        int cutAfter;
        int closeAfterTaking;
    } cuts[] = {
        {"the Head hangs up after its announcement", 1, -1},
        {"the Head closes its channel while the till's batches arrive", -1, 2},
    };
    for (const auto &cut : cuts) {
        SCOPED_TRACE(cut.name);
        peer.faults.cutAfter = cut.cutAfter;
        peer.faults.closeAfterTaking = cut.closeAfterTaking;
        // Closed while its batches arrive, the till may already have sent all it had and ended
        // well; the Head still lacks the batches it never read.
        const std::optional<SyncResult> outcome = runTask(sync->syncNow());
        // Only the first cut has a certain outcome for the till. After the second, either result
        // is accepted and the checks on the Head's side decide.
        if (cut.cutAfter >= 0) {
            EXPECT_EQ(outcome, std::nullopt);
        }
        settle();
        // The faults are cleared only after settle, when the Head has finished with the session
        // they were meant for.
        peer.faults = {};
        // The case's name serves as the sale's id, so each round adds one new batch and there is
        // fresh work for the retry.
        sell(cut.name);
    }
    EXPECT_EQ(headHolds(branch), 2) << "two batches came before the channel closed";

    ASSERT_TRUE(runTask(sync->syncNow()));
    settle();
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();
    // Three sales at the start and one after each of the two cuts make 5. The two batches taken
    // before the channel closed are not counted again.
    EXPECT_EQ(headHolds(branch), 5);
    EXPECT_EQ(headHolds(kiosk), 1);
    EXPECT_EQ(sync->unsent(), 0);
    EXPECT_EQ(tillRows(tables), headRows(tables));
    // Five sales and one punch.
    EXPECT_EQ(tillRows(tables).size(), 6u);
}

TEST_F(TillSyncTest, EachReasonAnExchangeFailsForIsLoggedOnceUntilOneSucceeds)
{
    const testing::WarningLog log;
    const QString prefix = QStringLiteral("The till's exchange with the Head failed: ");
    const QString cut = prefix + "SessionRejected: The peer closed the session before done";
    const auto failures = [&] { return testing::WarningLog::lines().filter(prefix); };
    // The expected number of lines is a running total. "Away again" stays at 2 because its reason
    // was logged in the first step, although another reason came in between: all reasons since the
    // last good exchange are remembered, not just the latest. The good exchange clears them, so
    // "away after it" brings the total to 3.
    const struct {
        const char *name;
        bool down;
        int cutAfter;
        bool succeeds;
        int logged; // lines in the log after it
    } steps[] = {
        {"the Head is away", true, -1, false, 1},
        {"still away", true, -1, false, 1},
        {"the Head hangs up", false, 1, false, 2},
        {"hangs up again", false, 1, false, 2},
        {"away again", true, -1, false, 2},
        {"a good exchange", false, -1, true, 2},
        {"away after it", true, -1, false, 3},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        head.setDown(step.down);
        peer.faults.cutAfter = step.cutAfter;
        // A new sale in each step gives the exchange something to send.
        sell(step.name);
        EXPECT_EQ(runTask(sync->syncNow()).has_value(), step.succeeds);
        settle();
        EXPECT_EQ(failures().size(), step.logged);
    }
    const QStringList lines = failures();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(prefix)) << lines[0].toStdString();
    // Checks only that some reason follows the prefix; its wording is left open.
    EXPECT_GT(lines[0].size(), prefix.size());
    EXPECT_EQ(lines[1], cut);
    // The same reason is written again in the same words once a good exchange has come between.
    EXPECT_EQ(lines[2], lines[0]);
    head.setDown(false);
}

TEST_F(TillSyncTest, StartTicksEveryTwentySecondsUntilStopped)
{
    auto statuses = sync->statuses().listen();
    sync->start();
    sync->start(); // a second start adds no second timer, but does start an exchange
    EXPECT_EQ(runTask(statuses.next()), TillSyncStatus::synced);
    // The exchange of the second start joins the one still running, so there is one connection.
    EXPECT_EQ(head.connectionCount(), 1u);

    // One second short of the interval, so nothing may happen yet; the next second completes the
    // 20 and brings the tick.
    clock.advance(19s);
    EXPECT_EQ(head.connectionCount(), 1u);
    clock.advance(1s);
    EXPECT_EQ(runTask(statuses.next()), TillSyncStatus::synced);
    EXPECT_EQ(head.connectionCount(), 2u);

    // Stopping waits for the exchange a tick started, then ends the statuses.
    clock.advance(20s);
    // The tick has only just started its exchange when stop is called. Its status must still
    // arrive, followed by the end of the stream, and it accounts for the third connection.
    runTask(sync->stop());
    EXPECT_EQ(runTask(statuses.next()), TillSyncStatus::synced);
    EXPECT_EQ(runTask(statuses.next()), std::nullopt);
    EXPECT_EQ(head.connectionCount(), 3u);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // Six intervals pass without a tick. After stop, syncNow returns nothing and start sets no
    // timer, so the connection count stays at 3.
    clock.advance(120s);
    EXPECT_EQ(runTask(sync->syncNow()), std::nullopt);
    sync->start();
    EXPECT_EQ(head.connectionCount(), 3u);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(OwnSequenceTotal, AddsThisDevicesLastNumberInEveryHeldScope)
{
    const TestCompany company;
    ManualClock clock;
    QTemporaryDir dir;
    TestTill till(company, clock, dir.filePath("till.db"), testing::otherTillOf(company));
    EXPECT_EQ(ownSequenceTotal(till.replica()), 0);
    runTask(till.replica().write(branch, {LocalWrite{"pos_sales", "s1", ChangeOp::insert, {}}}));
    runTask(till.replica().write(branch, {LocalWrite{"pos_sales", "s2", ChangeOp::insert, {}}}));
    runTask(till.replica().write(kiosk, {LocalWrite{"attendance_kiosk_punches", "p1", ChangeOp::insert, {}}}));
    // Another device's batches count for nothing.
    testing::BatchAuthor other(company.staff, clock);
    runTask(till.replica().receive(other.next(branch, {LocalWrite{"pos_sales", "s9", ChangeOp::insert, {}}})));
    // Two batches in the branch scope and one in the kiosk scope make 3. The branch scope also
    // holds s9, which would give 4 if batches were counted whoever wrote them.
    EXPECT_EQ(ownSequenceTotal(till.replica()), 3);
}

} // namespace
} // namespace kuvra
