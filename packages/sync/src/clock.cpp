#include "clock.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <coroutine>

namespace kuvra {
namespace {

class QtTimer final : public ScheduledTimer {
public:
    // The context object, not a QTimer, is owned here: a callback may drop this timer while it
    // runs, and a QTimer must not be deleted from inside its own timeout.
    QtTimer(std::chrono::milliseconds delay, std::function<void()> callback)
    {
        QTimer::singleShot(delay, &context_, [callback = std::move(callback)] { callback(); });
    }

private:
    QObject context_;
};

class SystemClock final : public Clock {
public:
    std::int64_t nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }

    std::unique_ptr<ScheduledTimer> schedule(std::chrono::milliseconds delay,
                                             std::function<void()> callback) override
    {
        return std::make_unique<QtTimer>(delay, std::move(callback));
    }
};

// Trivially destructible on purpose: GCC 12 may destroy a co_await operand twice. The timer
// itself lives in the sleeping coroutine's frame.
struct SleepAwaiter {
    Clock *clock;
    std::chrono::milliseconds delay;
    std::unique_ptr<ScheduledTimer> *timer;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        *timer = clock->schedule(delay, [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}
};

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

QCoro::Task<void> sleepFor(Clock &clock, std::chrono::milliseconds delay)
{
    std::unique_ptr<ScheduledTimer> timer;
    co_await SleepAwaiter{&clock, delay, &timer};
}

} // namespace kuvra
