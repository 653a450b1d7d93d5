/*
 * Buffers a channel's frames so that one coroutine can read them one at a time. The constructor
 * starts the pump coroutine, which moves frames from the source into a queue and resumes the
 * waiter; both next overloads suspend until woken and let takeRead decide the result. Reader, pump
 * and waiting callers share one State through a shared_ptr, so it outlives the reader while a
 * coroutine still uses it. After handOver the pump feeds a stream instead of the queue, and
 * reading here throws.
 */
#include "frame_reader.h"

#include "errors.h"

#include <coroutine>
#include <deque>

namespace kuvra {

struct FrameReader::State {
    EventStream<QByteArray> source;
    std::deque<QByteArray> frames;
    bool ended = false;
    std::exception_ptr error;
    bool stopped = false;
    std::optional<EventStream<QByteArray>> forward;
    std::coroutine_handle<> waiter;

    bool ready() const { return !frames.empty() || ended || stopped; }

    // Clears waiter before resuming, because the resumed coroutine may wait again at once and
    // store a new handle.
    void wake()
    {
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

namespace {

// Holds a plain pointer on purpose: the waiting coroutine keeps the state alive, and GCC 12 may
// destroy a co_await operand twice.
struct FrameWait {
    FrameReader::State *state;
    bool await_ready() const noexcept { return state->ready(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        if (state->waiter)
            throw StateError("The frame reader already has a waiter");
        state->waiter = handle;
    }
    void await_resume() const noexcept {}
};

// Moves frames from the channel into the reader until the channel ends or the reader stops.
// Ends on its own once the channel ends, which every channel does when it is closed or
// destroyed.
QCoro::Task<void> pump(std::shared_ptr<FrameReader::State> state)
{
    auto source = state->source;
    while (!state->stopped) {
        std::optional<QByteArray> frame;
        std::exception_ptr error;
        try {
            frame = co_await source.next();
        } catch (...) {
            error = std::current_exception();
        }
        // The reader may have been stopped during the await; a frame that arrives after that is
        // dropped.
        if (state->stopped)
            break;
        if (frame) {
            if (state->forward)
                state->forward->push(std::move(*frame));
            else
                state->frames.push_back(std::move(*frame));
            state->wake();
            continue;
        }
        // The end and its error must be stored before wake, since the resumed reader runs inside
        // that call and looks at them.
        state->ended = true;
        state->error = error;
        if (state->forward) {
            if (error)
                state->forward->fail(error);
            else
                state->forward->finish();
        }
        state->wake();
        break;
    }
}

// The order of the checks sets the priority: a stop hides frames still queued, and queued frames
// come before the end or failure. Reaching the last line means the waiter was woken with nothing
// ready, which is how an expired timer becomes TimedOut. The error is kept, so later reads throw
// it again.
FrameReader::Read takeRead(FrameReader::State &state)
{
    if (state.stopped)
        return {FrameReader::Outcome::Ended, {}};
    if (!state.frames.empty()) {
        QByteArray frame = std::move(state.frames.front());
        state.frames.pop_front();
        return {FrameReader::Outcome::Frame, std::move(frame)};
    }
    if (state.ended) {
        if (state.error)
            std::rethrow_exception(state.error);
        return {FrameReader::Outcome::Ended, {}};
    }
    return {FrameReader::Outcome::TimedOut, {}};
}

} // namespace

FrameReader::FrameReader(EventStream<QByteArray> source, Clock &clock)
    : state_(std::make_shared<State>()), clock_(&clock)
{
    state_->source = std::move(source);
    pump(state_);
}

FrameReader::~FrameReader()
{
    stop();
}

QCoro::Task<FrameReader::Read> FrameReader::next(std::chrono::milliseconds timeout)
{
    // This copy keeps the state alive across the suspension even if the reader is destroyed
    // meanwhile.
    auto state = state_;
    if (state->forward)
        throw StateError("The frame reader was handed over");
    std::unique_ptr<ScheduledTimer> timer;
    if (!state->ready()) {
        // The timer holds a raw pointer, so it is declared after state and therefore destroyed
        // before it.
        State *raw = state.get();
        timer = clock_->schedule(timeout, [raw] { raw->wake(); });
    }
    co_await FrameWait{state.get()};
    co_return takeRead(*state);
}

QCoro::Task<std::optional<QByteArray>> FrameReader::next()
{
    auto state = state_;
    if (state->forward)
        throw StateError("The frame reader was handed over");
    co_await FrameWait{state.get()};
    Read read = takeRead(*state);
    if (read.outcome == Outcome::Frame)
        co_return std::move(read.frame);
    co_return std::nullopt;
}

// An end or a failure looks the same here as an empty queue; only next reports them.
std::optional<QByteArray> FrameReader::takeQueued()
{
    if (state_->forward)
        throw StateError("The frame reader was handed over");
    if (state_->stopped || state_->frames.empty())
        return std::nullopt;
    QByteArray frame = std::move(state_->frames.front());
    state_->frames.pop_front();
    return frame;
}

void FrameReader::stop()
{
    if (state_->stopped)
        return;
    state_->stopped = true;
    if (state_->forward)
        state_->forward->finish();
    state_->wake();
}

bool FrameReader::stopped() const
{
    return state_->stopped;
}

// Unread frames enter the stream before forward is set, so those the pump pushes later follow them
// in order. A repeated call returns the same stream.
EventStream<QByteArray> FrameReader::handOver()
{
    if (!state_->forward) {
        EventStream<QByteArray> stream;
        for (auto &frame : state_->frames)
            stream.push(std::move(frame));
        state_->frames.clear();
        if (state_->stopped || (state_->ended && !state_->error))
            stream.finish();
        else if (state_->ended)
            stream.fail(state_->error);
        state_->forward = stream;
    }
    return *state_->forward;
}

} // namespace kuvra
