/*
 * Tests the controller that holds who is signed in and with which shift, from the PIN to closing
 * the shift. Its store calls are coroutines, which runTask drives to the end, passing on their
 * exceptions for the tests to expect. The fake store can fail or hold a chosen call and counts the
 * calls it gets, which shows what the controller asked for. Several tests copy the session first
 * and compare it afterwards, since a failed call must leave it unchanged.
 */
#include "pos_fakes/fake_till.h"
#include "support/run_task.h"

#include "pos/application/pos_session_controller.h"
#include "pos/domain/pos_failure.h"

#include "pos_fakes/pos_printers.h"

#include <gtest/gtest.h>

namespace kuvra::testing {
namespace {

// A ready-made reply for sign-in checks. The flag is taken by value, so the coroutine has its own
// copy.
QCoro::Task<bool> answer(bool yes) { co_return yes; }

class SessionOnTheFake : public ::testing::Test {
protected:
    PosSessionController &session() { return till.get(posSessionProvider); }
    // Worked out from the current session on each call, so it can be read again after every step.
    PosStage stage() { return session().session()->stage(); }

    // Passes an empty check, so the PIN alone decides; a wrong one throws out of this helper.
    void signIn(const Cashier &cashier, const QString &pin)
    {
        runTask(session().loginWithPin(cashier.id, {}, pin));
    }
    // Leaves the till at the ready stage, with 150000 as opening cash.
    void signInWithShift(const Cashier &cashier, const QString &pin)
    {
        signIn(cashier, pin);
        runTask(session().openShift(QString(), 150000));
    }

    FakeTill till;
};

TEST_F(SessionOnTheFake, SigningInLeadsToOpeningAShiftAndThenToTheRegister)
{
    EXPECT_EQ(stage(), PosStage::enterPin);
    signIn(seed::ani, "1111");
    EXPECT_EQ(session().session()->cashier, seed::ani);
    EXPECT_EQ(stage(), PosStage::openShift);

    runTask(session().openShift("  ", 150000));
    EXPECT_EQ(stage(), PosStage::ready);
    // The notes reach the store as typed, two spaces included, and the opening cash is recorded as
    // text.
    EXPECT_EQ(till.store->calls().last().arguments,
              QStringList({seed::branch, seed::ani.id, "  ", "150000", seed::terminal}));
    EXPECT_EQ(session().session()->shift->openingCash, 150000);

    session().signOut();
    EXPECT_EQ(stage(), PosStage::enterPin);
    // Asks the store directly, because the session no longer knows about the shift.
    EXPECT_TRUE(runTask(till.store->findOpenShift(seed::ani.id)).has_value()) << "leaving keeps the shift open";
}

TEST_F(SessionOnTheFake, AFailedSignInLeavesNobodySignedIn)
{
    EXPECT_THROW(signIn(seed::ani, "0000"), InvalidPin);
    EXPECT_EQ(stage(), PosStage::enterPin);

    int asked = 0;
    // Counts its calls and checks that it is given the cashier whom the PIN belongs to.
    const PosSignInCheck declines = [&asked](Cashier cashier) {
        ++asked;
        EXPECT_EQ(cashier, seed::budi);
        return answer(false);
    };
    // The PIN is right, so the check is asked once; its refusal throws and leaves no cashier in
    // the session.
    EXPECT_THROW(runTask(session().loginWithPin(seed::budi.id, declines, "2222")), SignInDeclined);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(session().session()->cashier, std::nullopt);

    const PosSignInCheck agrees = [](Cashier) { return answer(true); };
    // Without a cashier id the PIN has to identify the cashier, and 2222 is Budi's.
    runTask(session().loginWithPin(std::nullopt, agrees, "2222"));
    EXPECT_EQ(session().session()->cashier, seed::budi);
}

TEST_F(SessionOnTheFake, StoreFailuresLeaveTheSessionAsItWas)
{
    signIn(seed::budi, "2222");
    // Goes to the store past the controller, so Budi's session knows nothing of it. This is the
    // first of the calls counted below.
    runTask(till.store->openShift(seed::branch, seed::ani, "", 0, seed::terminal)); // TRM-482 is now full
    const auto before = session().session();
    EXPECT_THROW(runTask(session().openShift("", 0)), TerminalFull);
    EXPECT_EQ(session().session(), before);
    EXPECT_EQ(stage(), PosStage::openShift);

    session().signOut();
    runTask(session().openShift("", 0));
    // The two are the direct call and the refused one; a call made after signing out would have
    // been a third.
    EXPECT_EQ(till.store->count(PosCall::openShift), 2) << "opening without a cashier asks nothing";
}

TEST_F(SessionOnTheFake, ResumingTakesTheShiftAsItIs)
{
    // Opened at the second terminal, to show that resuming does not depend on where the shift was
    // opened.
    const Shift elsewhere = runTask(till.store->openShift(seed::branch, seed::ani, "", 0, seed::secondTerminal));
    signIn(seed::ani, "1111");
    // A closed shift is accepted without an error, but the stage depends on its status and so
    // stays at opening a shift.
    session().resumeShift(elsewhere.withStatus(ShiftStatus::closed));
    EXPECT_EQ(stage(), PosStage::openShift);
    session().resumeShift(elsewhere);
    EXPECT_EQ(stage(), PosStage::ready);
    EXPECT_EQ(session().session()->shift, elsewhere);
}

TEST_F(SessionOnTheFake, ClosingAnotherShiftLeavesTheSessionAlone)
{
    const Shift budis = runTask(till.store->openShift(seed::branch, seed::budi, "", 0, seed::terminal));
    signIn(seed::ani, "1111");
    const auto before = session().session();
    // The result comes back to the caller only; Ani's session, which has no shift, must not pick
    // up Budi's.
    const Shift closed = runTask(session().closeOtherShift(budis, 5000, "Ditutup untuk memulai shift baru"));
    EXPECT_EQ(closed.status, ShiftStatus::closed);
    EXPECT_EQ(closed.closingCash, 5000);
    EXPECT_EQ(session().session(), before);
}

TEST_F(SessionOnTheFake, RecordingASaleCountsItOnlyInItsOwnShift)
{
    signInWithShift(seed::ani, "1111");
    const Shift shift = *session().session()->shift;
    const Sale sale{.id = "sale-1", .shiftId = shift.id, .totals = {.total = 30053},
                    .payment = {PosPaymentMethod::card, 30053, 0}};
    // The same sale under another shift's id changes nothing, so a late sale cannot end up in the
    // wrong totals.
    session().recordSale(sale.withShiftId("another-shift"));
    EXPECT_EQ(session().session()->shift, shift);
    session().recordSale(sale);
    // The expected shift comes from the same domain method, so this checks that the sale's method
    // and total of 30053 are passed on, not the sums themselves.
    EXPECT_EQ(session().session()->shift, shift.recordSale(PosPaymentMethod::card, 30053));
    EXPECT_EQ(stage(), PosStage::ready);
}

TEST_F(SessionOnTheFake, RefreshingFindsAShiftClosedElsewhere)
{
    signInWithShift(seed::ani, "1111");
    const QString shiftId = *session().session()->shiftId();
    runTask(session().refreshShift());
    EXPECT_EQ(stage(), PosStage::ready);
    // Changes the store behind the controller's back; the session learns of it at the next
    // refresh.
    till.store->closeShiftElsewhere(shiftId, 0);
    runTask(session().refreshShift());
    // The closed shift sends the cashier back to opening one, but Ani stays signed in.
    EXPECT_EQ(stage(), PosStage::openShift);
    EXPECT_EQ(session().session()->cashier, seed::ani);

    till.store->failNext(PosCall::getShift, PosNotFound("shift"));
    const auto before = session().session();
    EXPECT_THROW(runTask(session().refreshShift()), PosNotFound);
    EXPECT_EQ(session().session(), before);
}

TEST_F(SessionOnTheFake, ARefreshAnsweredAfterAnotherCashierSignedInChangesNothing)
{
    signInWithShift(seed::ani, "1111");
    // Keeps the answer to getShift waiting until release, which makes room for a change of cashier
    // in between.
    till.store->hold(PosCall::getShift);
    bool refreshed = false;
    // The lambda outlives its coroutine: the coroutine reads its captures when it resumes.
    auto refreshLater = [&]() -> QCoro::Task<void> {
        co_await session().refreshShift();
        refreshed = true;
    };
    // A QCoro task starts at once, so the refresh is already waiting for the store when Ani signs
    // out. The task is kept in a variable while it is pending.
    auto refresh = refreshLater();
    session().signOut();
    signIn(seed::budi, "2222");
    const auto budis = session().session();
    till.store->release(PosCall::getShift);
    ASSERT_TRUE(spinUntil([&] { return refreshed; }));
    // Ani's shift arrives when Budi is signed in, so the controller must not apply an answer that
    // belongs to an earlier session.
    EXPECT_EQ(session().session(), budis);
    EXPECT_EQ(session().session()->shift, std::nullopt) << "Ani's shift must not land in Budi's session";
}

TEST_F(SessionOnTheFake, ClosingAndExitingSignsOutOnlyWhenTheCloseSucceeds)
{
    // With nobody signed in there is nothing to close, and the empty result is not an error.
    EXPECT_EQ(runTask(session().closeShiftAndExit(0, "")), std::nullopt);
    signIn(seed::ani, "1111");
    EXPECT_EQ(runTask(session().closeShiftAndExit(0, "")), std::nullopt) << "without a shift it only signs out";
    EXPECT_EQ(stage(), PosStage::enterPin);
    // Neither of the two exits above had a shift, so the store was not asked.
    EXPECT_EQ(till.store->count(PosCall::closeShift), 0);

    signInWithShift(seed::ani, "1111");
    // A failed close must keep the cashier and the shift, or the drawer could not be counted
    // again.
    till.store->failNext(PosCall::closeShift, PosNotFound("shift"));
    EXPECT_THROW(runTask(session().closeShiftAndExit(0, "")), PosNotFound);
    EXPECT_EQ(stage(), PosStage::ready);

    // The prepared failure is used up by one call, so this second try goes through, returns the
    // closed shift and signs out.
    const std::optional<Shift> closed = runTask(session().closeShiftAndExit(200000, "aman"));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->status, ShiftStatus::closed);
    EXPECT_EQ(closed->closingNotes, "aman");
    EXPECT_EQ(stage(), PosStage::enterPin);
}

} // namespace
} // namespace kuvra::testing
