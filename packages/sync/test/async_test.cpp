/*
 * Tests the coroutine building blocks: shared results, serial execution, event queues, broadcasts
 * and detached tasks, along with the manual clock and UUIDs. No real time passes. A task runs at
 * once up to its first unfinished await, and setting a value, pushing an event or advancing the
 * clock resumes it within that call, so the checks can follow directly on the next line.
 */
#include "sync/broadcast.h"
#include "sync/clock.h"
#include "sync/detach.h"
#include "sync/errors.h"
#include "sync/event_stream.h"
#include "sync/serial_chain.h"
#include "sync/shared_result.h"
#include "sync/uuid.h"

#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/scripted_random.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace kuvra {
namespace {

using testing::ManualClock;
using testing::runTask;

TEST(SharedResult, EveryWaiterGetsTheSameValueOrError)
{
    SharedResult<int> shared;
    std::vector<int> seen;
    auto waiter = [&]() -> QCoro::Task<void> { seen.push_back(co_await shared.wait()); };
    // Both tasks are now suspended inside wait(), so setValue has two waiters to resume.
    auto first = waiter();
    auto second = waiter();
    EXPECT_TRUE(seen.empty());
    shared.setValue(7);
    shared.setValue(8); // the first outcome stays
    EXPECT_EQ(seen, (std::vector<int>{7, 7}));
    EXPECT_EQ(runTask(shared.wait()), 7);

    SharedResult<QByteArray> bytes;
    bytes.setValue("kept");
    EXPECT_EQ(runTask(bytes.wait()), "kept");
    EXPECT_EQ(runTask(bytes.wait()), "kept"); // the first waiter must not take it away

    SharedResult<void> failing;
    failing.setError(std::make_exception_ptr(StateError("gone")));
    EXPECT_THROW(runTask(failing.wait()), StateError);
    EXPECT_THROW(runTask(failing.wait()), StateError);
}

TEST(SerialChain, RunsStepsInOrderAndAFailureDoesNotBlock)
{
    ManualClock clock;
    SerialChain chain;
    std::vector<std::string> log;
    auto step = [&](std::string name, int delayMs, bool fail) {
        // A coroutine lambda reads its captures from the closure object, so the chain has to keep
        // the step alive until its task is done.
        return [&, name, delayMs, fail]() -> QCoro::Task<int> {
            log.push_back(name + " start");
            co_await sleepFor(clock, std::chrono::milliseconds(delayMs));
            log.push_back(name + " end");
            if (fail)
                throw StateError(name);
            co_return delayMs;
        };
    };
    // The three are queued before the clock moves. b has the shortest delay, yet the log must show
    // it starting after a has ended.
    auto a = chain.run<int>(step("a", 30, false));
    auto b = chain.run<int>(step("b", 10, true));
    auto c = chain.run<int>(step("c", 20, false));
    EXPECT_FALSE(chain.idle());
    // The steps need 30 + 10 + 20 = 60 ms in sequence. b and c set their timers while the clock is
    // advancing, and those must still fire within the same call.
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(runTask(std::move(a)), 30);
    EXPECT_THROW(runTask(std::move(b)), StateError);
    EXPECT_EQ(runTask(std::move(c)), 20);
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "a end", "b start", "b end", "c start", "c end"}));
    EXPECT_TRUE(chain.idle());
}

TEST(EventStream, KeepsEarlyEventsAndEndsWithItsError)
{
    EventStream<int> stream;
    stream.push(1);
    EXPECT_EQ(runTask(stream.next()), 1);
    std::optional<int> later;
    auto listener = [&]() -> QCoro::Task<void> { later = co_await stream.next(); };
    auto waiting = listener();
    EXPECT_FALSE(later);
    // The listener is already waiting, so this event goes straight to it instead of into the
    // queue.
    stream.push(2);
    EXPECT_EQ(later, 2);
    stream.push(3);
    stream.push(4);
    stream.fail(std::make_exception_ptr(StateError("lost")));
    stream.push(5); // ignored after the end
    EXPECT_EQ(runTask(stream.next()), 3); // events queued before the failure still come first
    EXPECT_EQ(runTask(stream.next()), 4);
    EXPECT_THROW(runTask(stream.next()), StateError);

    EventStream<int> clean;
    clean.finish();
    // A finished stream gives an empty value where a failed one throws.
    EXPECT_EQ(runTask(clean.next()), std::nullopt);
}

TEST(Broadcast, AStoppedListenerWakesEmptyAndHearsNoMore)
{
    Broadcast<int> broadcast;
    auto listener = broadcast.listen();
    auto other = broadcast.listen();
    std::vector<std::optional<int>> heard;
    bool ended = false;
    auto listening = [&]() -> QCoro::Task<void> {
        while (true) {
            auto next = listener.next();
            const auto event = co_await next;
            if (!event)
                break;
            heard.push_back(event);
        }
        ended = true;
    };
    auto running = listening();
    broadcast.publish(1);
    EXPECT_EQ(broadcast.listenerCount(), 2u);
    // Resumes the waiting coroutine with an empty event, which ends its loop before stop returns.
    listener.stop();
    EXPECT_TRUE(ended); // woken at once, not at the next event
    EXPECT_EQ(broadcast.listenerCount(), 1u);
    broadcast.publish(2);
    EXPECT_EQ(heard, (std::vector<std::optional<int>>{1}));
    EXPECT_EQ(runTask(listener.next()), std::nullopt);
    // Nobody was waiting on this listener, so both events were queued for it, and stopping the
    // other one did not disturb them.
    EXPECT_EQ(runTask(other.next()), 1);
    EXPECT_EQ(runTask(other.next()), 2);
}

TEST(Detach, SwallowsFailures)
{
    bool ran = false;
    detach([&]() -> QCoro::Task<void> {
        ran = true;
        throw StateError("ignored");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself before detach received a task.
        co_return;
    }(), "test");
    EXPECT_TRUE(ran);
}

TEST(ManualClock, FiresTimersInOrderAndCancelsDroppedOnes)
{
    ManualClock clock(1000);
    std::vector<int> fired;
    // Scheduled with the later timer first, so firing in order of scheduling would be noticed. The
    // handles are kept because dropping one cancels its timer, as reset() does below.
    auto late = clock.schedule(std::chrono::milliseconds(50), [&] { fired.push_back(50); });
    auto early = clock.schedule(std::chrono::milliseconds(10), [&] { fired.push_back(10); });
    auto dropped = clock.schedule(std::chrono::milliseconds(20), [&] { fired.push_back(20); });
    dropped.reset();
    clock.advance(std::chrono::milliseconds(49));
    EXPECT_EQ(fired, std::vector<int>{10});
    // Reaches exactly 50 ms, which shows that a timer fires when its time is met, not just passed.
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(fired, (std::vector<int>{10, 50}));
    EXPECT_EQ(clock.nowMs(), 1050);
}

TEST(Uuid, VersionsAndLayout)
{
    const QRegularExpression v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const QRegularExpression v7("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(v4.match(uuidV4()).hasMatch());
    EXPECT_TRUE(v7.match(uuidV7()).hasMatch());

    ManualClock clock(0x0123456789ab);
    testing::ScriptedRandom random(QByteArray(16, '\xff'));
    // The 48-bit time fills the first twelve hex digits. The random bits are all ones, but the
    // version turns ffff into 7fff and the two variant bits turn ffff into bfff.
    EXPECT_EQ(uuidV7(clock, random), "01234567-89ab-7fff-bfff-ffffffffffff");
    clock.advance(std::chrono::milliseconds(1));
    // Compares times ending in ac and ad: the time leads at a fixed width, so text order follows
    // time order.
    EXPECT_LT(uuidV7(clock, random), uuidV7(ManualClock(0x0123456789ad), random));
}

} // namespace
} // namespace kuvra
