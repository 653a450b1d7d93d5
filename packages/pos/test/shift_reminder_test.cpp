/*
 * Tests the shift reminder, the register clock it follows and the values the register reads from
 * its store. Each test has its own till, whose time and store are fakes, and drives it through the
 * session controller or the fake clock, then reads the outcome back through the providers. Values
 * that come from the store arrive asynchronously, so those tests spin until a state has a value or
 * an error before they check it.
 */
#include "pos_fakes/fake_till.h"
#include "support/run_task.h"

#include "pos/application/pos_session_controller.h"
#include "pos/application/pos_store_values.h"
#include "pos/application/register_clock.h"
#include "pos/application/shift_reminder.h"
#include "pos/domain/pos_failure.h"
#include "pos/ports/pos_ports.h"

#include "pos_fakes/pos_printers.h"

#include <gtest/gtest.h>

namespace kuvra::testing {
namespace {

using namespace std::chrono_literals;

class ReminderOnTheFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The login comes first because openShift is given no cashier and has to take it from the
        // session.
        runTask(session().loginWithPin(seed::ani.id, {}, "1111"));
        runTask(session().openShift("", 0));
    }

    PosSessionController &session() { return till.get(posSessionProvider); }
    bool shown() { return till.get(showShiftReminderProvider).value(); }

    FakeTill till;
};

TEST_F(ReminderOnTheFake, ShowsFromTheNinthHourOfAnOpenShiftUnlessSnoozed)
{
    PosRegisterClock &clock = till.get(posClockProvider);
    const QDateTime opened = session().session()->shift->openedAt;
    EXPECT_EQ(clock.value(), opened);
    EXPECT_FALSE(shown());

    // 8 h 59 min is a whole number of 30-second ticks, so the clock lands exactly on the advanced
    // time, one minute short of the limit.
    till.clock->advance(8h + 59min);
    EXPECT_EQ(clock.value(), opened.addSecs((8 * 60 + 59) * 60)) << "the clock ticks every 30 seconds";
    EXPECT_FALSE(shown());
    till.clock->advance(1min);
    EXPECT_TRUE(shown()) << "exactly nine hours";

    till.get(shiftReminderSnoozeProvider).snooze();
    EXPECT_FALSE(shown());
    // The snooze began at 9 h and runs to 10 h, so at 9 h 59 min 30 s the reminder is still
    // hidden.
    till.clock->advance(59min + 30s);
    EXPECT_FALSE(shown());
    till.clock->advance(30s);
    EXPECT_TRUE(shown()) << "again when the hour's snooze has ended";

    // The snooze is over by now, so only the shift's status can hide the reminder.
    session().resumeShift(session().session()->shift->withStatus(ShiftStatus::closed));
    EXPECT_FALSE(shown()) << "not for a closed shift";
    session().signOut();
    EXPECT_FALSE(shown());
}

TEST_F(ReminderOnTheFake, TheClockStopsWithItsOwner)
{
    till.get(posClockProvider);
    EXPECT_EQ(till.clock->pendingTimers(), 1u);
    till.container->invalidate(showShiftReminderProvider);
    till.container->invalidate(posClockProvider);
    EXPECT_EQ(till.clock->pendingTimers(), 0u);
}

TEST(StoreValues, TheOpenShiftFollowsTheCashiersIdOnly)
{
    FakeTill till;
    PosSessionController &session = till.get(posSessionProvider);
    auto &openShift = till.get(cashierOpenShiftProvider);
    ASSERT_TRUE(spinUntil([&] { return openShift.state().hasValue(); }));
    EXPECT_EQ(openShift.state().value(), std::nullopt);
    EXPECT_EQ(till.store->count(PosCall::findOpenShift), 0) << "no cashier, no question";

    // Opened directly in the store and at another terminal, so the session holds no shift and the
    // provider has to find this one by its cashier.
    const Shift elsewhere = runTask(till.store->openShift(seed::branch, seed::ani, "", 0, seed::secondTerminal));
    runTask(session.loginWithPin(seed::ani.id, {}, "1111"));
    ASSERT_TRUE(spinUntil([&] { return openShift.state().hasValue(); }));
    EXPECT_EQ(openShift.state().value(), elsewhere);
    session.resumeShift(elsewhere);
    // Gives a second lookup, had the changed shift queued one, the chance to run before the count
    // is taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(till.store->count(PosCall::findOpenShift), 1) << "the same cashier";
}

TEST(StoreValues, TodaysRosterThisTerminalAndItsAvailability)
{
    FakeTill till;
    auto &roster = till.get(scheduledCashiersProvider);
    auto &terminal = till.get(deviceTerminalProvider);
    auto &availability = till.get(deviceAvailabilityProvider);
    ASSERT_TRUE(spinUntil([&] {
        return roster.state().hasValue() && terminal.state().hasValue() && availability.state().hasValue();
    }));
    EXPECT_EQ(till.store->calls().first().arguments, QStringList({seed::branch, "2026-06-14"}));
    EXPECT_EQ(roster.state().value().size(), 6);
    EXPECT_EQ(terminal.state().value().code, "TRM-482");
    EXPECT_EQ(availability.state().value().terminal.id, seed::terminal);

    till.config->terminalId = "pos-ffffff";
    // The new terminal id is picked up by asking again; the failed lookup is kept in the state and
    // rethrown by value().
    availability.invalidate();
    ASSERT_TRUE(spinUntil([&] { return availability.state().hasError(); }));
    EXPECT_THROW(availability.state().value(), PosNotFound);
}

} // namespace
} // namespace kuvra::testing
