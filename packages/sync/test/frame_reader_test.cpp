/*
 * Drives a FrameReader over an EventStream that the tests fill by hand, with time moving only when
 * the manual clock is advanced. Timed reads report a frame, a timeout or the end, while untimed
 * reads give a frame or nullopt. To test a waiting reader, a test starts a coroutine, leaves it
 * suspended, and then changes the clock or the reader.
 */
#include "sync/frame_reader.h"

#include "support/manual_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;
using testing::runTask;
using Outcome = FrameReader::Outcome;

TEST(FrameReader, KeepsFramesThatCameEarlyOrAfterATimeOut)
{
    ManualClock clock;
    EventStream<QByteArray> channel;
    channel.push("before the reader");
    FrameReader reader(channel, clock);
    channel.push("before the first wait");

    auto first = runTask(reader.next(10s));
    EXPECT_EQ(first.outcome, Outcome::Frame);
    EXPECT_EQ(first.frame, "before the reader");
    EXPECT_EQ(runTask(reader.next(10s)).frame, "before the first wait");

    std::optional<FrameReader::Read> waited;
    auto wait = [&]() -> QCoro::Task<void> { waited = co_await reader.next(10s); };
    // The coroutine runs up to its wait at once, so the ten second timer is already set when the
    // clock moves. It must hold at 9999 ms, fire at 10000 ms and leave no timer behind.
    auto waiting = wait();
    clock.advance(9999ms);
    EXPECT_FALSE(waited);
    clock.advance(1ms);
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->outcome, Outcome::TimedOut);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // The wait that timed out must not swallow the next frame: both come out in order.
    channel.push("late");
    channel.push("later");
    EXPECT_EQ(runTask(reader.next(10s)).frame, "late");
    EXPECT_EQ(runTask(reader.next()), QByteArray("later"));
    channel.finish(); // as every channel does when it goes
}

TEST(FrameReader, EndsCleanlyOrWithTheChannelsErrorAfterTheFramesBeforeIt)
{
    ManualClock clock;
    EventStream<QByteArray> clean;
    FrameReader cleanReader(clean, clock);
    clean.push("last");
    clean.finish();
    EXPECT_EQ(runTask(cleanReader.next(1s)).frame, "last");
    EXPECT_EQ(runTask(cleanReader.next(1s)).outcome, Outcome::Ended);
    EXPECT_EQ(runTask(cleanReader.next()), std::nullopt);

    EventStream<QByteArray> failing;
    FrameReader failingReader(failing, clock);
    failing.push("kept");
    // The failure queues behind the frame already pushed, so "kept" is read first and the next
    // read throws.
    failing.fail(std::make_exception_ptr(StateError("Frame of 16777217 bytes exceeds 16777216")));
    EXPECT_EQ(runTask(failingReader.next(1s)).frame, "kept");
    EXPECT_THROW(runTask(failingReader.next(1s)), StateError);
}

TEST(FrameReader, StopWakesTheWaiterWithEnded)
{
    ManualClock clock;
    EventStream<QByteArray> channel;
    FrameReader reader(channel, clock);
    std::optional<FrameReader::Read> waited;
    auto wait = [&]() -> QCoro::Task<void> { waited = co_await reader.next(30s); };
    auto waiting = wait();
    reader.stop();
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->outcome, Outcome::Ended);
    // Stopping is final for the reader: a frame pushed afterwards is not delivered, although the
    // channel is still open.
    channel.push("ignored");
    EXPECT_EQ(runTask(reader.next(1s)).outcome, Outcome::Ended);
}

TEST(FrameReader, HandOverPassesOnUnreadFramesAndTheEnd)
{
    ManualClock clock;
    EventStream<QByteArray> channel;
    FrameReader reader(channel, clock);
    channel.push("consumed");
    channel.push("unread");
    EXPECT_EQ(runTask(reader.next(1s)).frame, "consumed");

    // The handed-over stream starts with the unread frame, then passes on later frames and the
    // channel's failure.
    auto rest = reader.handOver();
    channel.push("after");
    EXPECT_EQ(runTask(rest.next()), QByteArray("unread"));
    EXPECT_EQ(runTask(rest.next()), QByteArray("after"));
    channel.fail(std::make_exception_ptr(StateError("gone")));
    EXPECT_THROW(runTask(rest.next()), StateError);

    EventStream<QByteArray> other;
    FrameReader stopping(other, clock);
    auto handed = stopping.handOver();
    // Stopping the reader also ends the stream it handed over, before the channel itself has
    // finished.
    stopping.stop();
    EXPECT_EQ(runTask(handed.next()), std::nullopt);
    other.finish();
}

} // namespace
} // namespace kuvra
