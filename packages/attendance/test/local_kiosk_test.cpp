// The kiosk store on a real encrypted till database and replica, on the test clock.
#include "kiosk_fixture.h"

#include "pos_till/till_manifest.h"

#include "head/sync_peer.h"
#include "head/test_head.h"
#include "support/run_task.h"

#include <QRegularExpression>

#include <cstdlib>
#include <ctime>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::runTask;

using KioskTest = testing::KioskFixture;

// Rows from till.query arrive as text with their columns joined by "|", so expected rows are
// written the same way. The call's parentheses also keep the commas of a braced list from
// splitting the arguments of EXPECT_EQ.
std::vector<std::string> lines(std::initializer_list<const char *> texts) { return {texts.begin(), texts.end()}; }

// The test clock starts at 01:00:00, and 900 seconds later is 01:15:00. The text names the end of
// the lock, not the time left, so it reads the same at the fifth wrong PIN and 14 minutes on.
const char *const lockedAtPlus900 = "KioskPinLocked: Locked until 2026-03-01T01:15:00.000Z";

TEST_F(KioskTest, FourWrongPinsAndThenTheRightOnePunchAndForgetTheCount)
{
    const auto kiosk = openKiosk();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(attempt(*kiosk, "p-alice", "0000"), "WrongKioskPin: The PIN does not match");
    // The columns are the failure count and the end of the lock, which stays NULL until a fifth
    // failure sets it.
    EXPECT_EQ(lockout("p-alice"), lines({"4|NULL"}));

    EXPECT_EQ(attempt(*kiosk, "p-alice", "1234"), "punched at 2026-03-01T01:00:00.000Z");
    // The right PIN removes the whole row; it does not leave one with a count of 0.
    EXPECT_EQ(lockout("p-alice"), std::vector<std::string>{});
    EXPECT_EQ(till.query("SELECT person_id, kind, at, device_id FROM attendance_kiosk_punches"),
              lines({"p-alice|in|2026-03-01T01:00:00.000Z|staff-b1"}));
}

TEST_F(KioskTest, TheFifthWrongPinLocksForFifteenMinutesAndTheCountStartsAgainAfter)
{
    const auto kiosk = openKiosk();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(attempt(*kiosk, "p-bob", "1234"), "WrongKioskPin: The PIN does not match");
    EXPECT_EQ(attempt(*kiosk, "p-bob", "1234"), lockedAtPlus900);
    // Setting the lock puts the count back to 0 in the same step, so the first failure after the
    // lock ends counts as 1, not 6.
    EXPECT_EQ(lockout("p-bob"), lines({"0|2026-03-01T01:15:00.000Z"}));

    // While locked even the right PIN is refused, uncounted.
    clock.advance(14min);
    EXPECT_EQ(attempt(*kiosk, "p-bob", "5678"), lockedAtPlus900);
    EXPECT_EQ(lockout("p-bob"), lines({"0|2026-03-01T01:15:00.000Z"}));
    EXPECT_EQ(till.query("SELECT count(*) FROM attendance_kiosk_punches"), lines({"0"}));

    // This reaches 01:15:00 exactly. The PIN is checked again at that instant, so the end of the
    // lock is not itself locked.
    clock.advance(1min);
    EXPECT_EQ(attempt(*kiosk, "p-bob", "0000"), "WrongKioskPin: The PIN does not match");
    EXPECT_EQ(lockout("p-bob"), lines({"1|NULL"}));
}

// All three get the same message as a mistyped PIN, so the answer does not tell why a person was
// refused. The failures still add to a count for each person.
TEST_F(KioskTest, PeopleWithoutAPinOrNoLongerActiveHaveEveryPinCountedAsWrong)
{
    const auto kiosk = openKiosk();
    EXPECT_EQ(attempt(*kiosk, "p-cici", "1234"), "WrongKioskPin: The PIN does not match");
    EXPECT_EQ(attempt(*kiosk, "p-dedi", "1111"), "WrongKioskPin: The PIN does not match");
    EXPECT_EQ(attempt(*kiosk, "p-eka", "2468"), "WrongKioskPin: The PIN does not match"); // asked as of b1
    EXPECT_EQ(till.query("SELECT person_id, failed_count FROM attendance_kiosk_lockouts ORDER BY person_id"),
              lines({"p-cici|1", "p-dedi|1", "p-eka|1"}));
}

TEST_F(KioskTest, AKindOtherThanInOrOutFailsBeforeAnythingIsRead)
{
    const auto kiosk = openKiosk();
    // The tables go only after the kiosk is open, because opening it clears old lockouts and needs
    // them. From here a read of either would fail with a database error, so getting the
    // ArgumentError shows that the kind is checked first. "IN" also shows that the check minds the
    // case.
    till.database().execute("DROP TABLE attendance_kiosk_lockouts; DROP TABLE attendance_kiosk_roster;");
    try {
        runTask(kiosk->punch(person("p-alice"), "IN", "1234"));
        FAIL() << "the punch was taken";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), "In or out");
        EXPECT_EQ(error.argument(), "kind");
    }
}

// The order is PIN check, clearing the count, gate, then insert. A refusal at the gate therefore
// stops the punch but does not bring the old count back.
TEST_F(KioskTest, ADeclinedGateWritesNothingAndTheRightPinStillClearsTheCount)
{
    const auto kiosk = openKiosk();
    EXPECT_EQ(attempt(*kiosk, "p-alice", "0000"), "WrongKioskPin: The PIN does not match");
    int asked = 0;
    // A coroutine lambda reads its captures from the closure object, so the gate must outlive the
    // task that runs it. Keeping it in a named variable does that.
    const LocalKiosk::Gate no = [&asked]() -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    };
    EXPECT_EQ(attempt(*kiosk, "p-alice", "1234", no), "KioskSignInDeclined: The sign-in gate declined");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(lockout("p-alice"), std::vector<std::string>{});
    EXPECT_EQ(till.query("SELECT count(*) FROM attendance_kiosk_punches"), lines({"0"}));
    // No batch by this author means that nothing was queued for the next exchange either.
    EXPECT_EQ(till.query("SELECT count(*) FROM _sync_batches WHERE author = 'staff-b1'"), lines({"0"}));

    // A wrong PIN never reaches the gate.
    EXPECT_EQ(attempt(*kiosk, "p-alice", "0000", no), "WrongKioskPin: The PIN does not match");
    EXPECT_EQ(asked, 1);
}

TEST_F(KioskTest, ThePunchBearsTheTimeOfTheRightPinHoweverLongTheGateTakes)
{
    const auto kiosk = openKiosk();
    const LocalKiosk::Gate slow = [this]() -> QCoro::Task<bool> {
        // By the time the gate agrees the clock reads 01:03:00, yet the punch must say 01:00:00,
        // so the time is taken before the gate is asked.
        clock.advance(3min);
        co_return true;
    };
    EXPECT_EQ(attempt(*kiosk, "p-alice", "1234", slow), "punched at 2026-03-01T01:00:00.000Z");
}

TEST_F(KioskTest, APunchIsTheTillsOwnInsertInTheKioskScope)
{
    const auto kiosk = openKiosk();
    // The odd half second shows that milliseconds survive in both the returned moment and the
    // stored text.
    clock.advance(1500ms);
    const Moment at = runTask(kiosk->punch(person("p-bob"), "out", "5678"));
    EXPECT_EQ(writeMoment(at), "2026-03-01T01:00:01.500Z");

    const auto punches = till.query("SELECT id, person_id, kind, at, device_id FROM attendance_kiosk_punches");
    ASSERT_EQ(punches.size(), 1u);
    // The id must be a version 7 UUID: the third group starts with the version digit 7 and the
    // fourth with one of the variant digits 8, 9, a or b.
    const QRegularExpression row("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"
                                 "\\|p-bob\\|out\\|2026-03-01T01:00:01\\.500Z\\|staff-b1$");
    EXPECT_TRUE(row.match(QString::fromStdString(punches[0])).hasMatch()) << punches[0];
    // One punch makes one batch holding one change, hence the sequence range from 1 to 1.
    EXPECT_EQ(till.query("SELECT scope, seq_from, seq_to FROM _sync_batches WHERE author = 'staff-b1'"),
              lines({"kiosk:b1|1|1"}));
}

TEST_F(KioskTest, AWriteTheReplicaRefusesPassesThroughWithNoPunchAndTheCountForgotten)
{
    const auto kiosk = openKiosk("b2"); // a branch whose kiosk scope this till does not hold
    // This leaves a failure row behind, so the empty lockout at the end proves that the right PIN
    // cleared it before the write was refused.
    EXPECT_EQ(attempt(*kiosk, "p-eka", "0000"), "WrongKioskPin: The PIN does not match");
    try {
        runTask(kiosk->punch(person("p-eka", "b2"), "in", "2468"));
        FAIL() << "the punch was taken";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), "Not held by this replica");
    }
    EXPECT_EQ(lockout("p-eka"), std::vector<std::string>{});
    EXPECT_EQ(till.query("SELECT count(*) FROM attendance_kiosk_punches"), lines({"0"}));
}

TEST_F(KioskTest, TheRosterListsActivePeopleOfTheBranchWithAPinByNameWhateverTheCase)
{
    const auto kiosk = openKiosk();
    // The empty name sorts first, and "alice" comes before "Bob". Plain byte order would put the
    // capital B ahead of the small a.
    EXPECT_EQ(kiosk->roster(), (std::vector<KioskPerson>{{"p-anon", "b1", ""}, {"p-alice", "b1", "alice"},
                                                         {"p-bob", "b1", "Bob"}}));
    EXPECT_EQ(openKiosk("b2")->roster(), (std::vector<KioskPerson>{{"p-eka", "b2", "Eka"}}));
}

// Local midnight in a fixed zone seven hours ahead of UTC.
class KioskDayTest : public KioskTest {
protected:
    void SetUp() override
    {
        const char *zone = std::getenv("TZ");
        // The value is copied because the pointer from getenv may no longer hold after setenv.
        // Keeping nullopt apart from an empty string lets TearDown unset a variable that was not
        // there.
        savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        // POSIX zone strings count the offset westward, so "-7" means seven hours ahead of UTC.
        setenv("TZ", "WIB-7", 1);
        tzset();
    }
    void TearDown() override
    {
        if (savedZone_)
            setenv("TZ", savedZone_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> savedZone_;
};

TEST_F(KioskDayTest, OnlyPunchesSinceLocalMidnightCountForToday)
{
    const auto kiosk = openKiosk();
    clock.set(1'772'296'200'000); // 2026-02-28T16:30:00Z, 23:30 on 28 February there
    runTask(kiosk->punch(person("p-alice"), "in", "1234"));
    clock.set(1'772'298'600'000); // 2026-02-28T17:10:00Z, 00:10 on 1 March there
    runTask(kiosk->punch(person("p-bob"), "out", "5678"));

    // This is 01:00 UTC on 1 March. Both punches fall on 28 February in UTC, so counting by UTC
    // days would drop Bob's too; only the local day keeps his and leaves out Alice's.
    clock.set(1'772'326'800'000); // 08:00 on 1 March there
    EXPECT_EQ(kiosk->lastToday("p-alice"), std::nullopt);
    EXPECT_EQ(kiosk->lastToday("p-bob"), "out");
    runTask(kiosk->punch(person("p-bob"), "in", "5678"));
    EXPECT_EQ(kiosk->lastToday("p-bob"), "in");
}

TEST_F(KioskTest, OpeningTheKioskForgetsTheLockoutsOfPeopleNoLongerActive)
{
    {
        // The inner block closes this kiosk before the next one opens. Alice's count outlives it
        // because counts are kept in the till database.
        const auto kiosk = openKiosk();
        EXPECT_EQ(attempt(*kiosk, "p-alice", "0000"), "WrongKioskPin: The PIN does not match");
        EXPECT_EQ(attempt(*kiosk, "p-bob", "0000"), "WrongKioskPin: The PIN does not match");
    }
    setRoster("r-bob", {{"active", false}});
    const auto reopened = openKiosk();
    EXPECT_EQ(till.query("SELECT person_id, failed_count FROM attendance_kiosk_lockouts"), lines({"p-alice|1"}));
}

TEST_F(KioskTest, APunchReachesTheHeadAtTheNextExchange)
{
    testing::SyncPeer peer(company, tillManifest());
    // The peer is given the kiosk scope as well, since that is the scope the punch is written in.
    peer.scopes = {SyncScope::company(), SyncScope::branch("b1"), kioskScope};
    testing::TestHead testHead(company, clock);
    testHead.sync = &peer;

    const auto kiosk = openKiosk();
    runTask(kiosk->punch(person("p-alice"), "in", "1234"));
    const SyncResult result = till.exchangeOverTcp(testHead.port());
    // The peer's record is read only after the connection has ended.
    ASSERT_TRUE(testHead.nextConnection().waitForEnd());

    EXPECT_TRUE(result.refusals.empty());
    // The streamed part runs only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();
    std::vector<std::string> punches;
    for (const ChangeBatch &batch : peer.last().taken) {
        for (const Change &change : batch.changes()) {
            if (change.table() == "attendance_kiosk_punches")
                punches.push_back(batch.scope().toString().toStdString() + " " + batch.author().toStdString() + " "
                                  + std::get<QString>(change.cols().at("person_id")).toStdString() + " "
                                  + std::get<QString>(change.cols().at("device_id")).toStdString());
        }
    }
    EXPECT_EQ(punches, lines({"kiosk:b1 staff-b1 p-alice staff-b1"}));
}

} // namespace
} // namespace kuvra
