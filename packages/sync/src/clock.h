#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace kuvra {

// A pending timer; destroying it cancels the callback.
class ScheduledTimer {
public:
    virtual ~ScheduledTimer() = default;
};

// Wall time and timers, injected everywhere so that tests never wait out a real time-out.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since the Unix epoch.
    virtual std::int64_t nowMs() const = 0;

    // Runs callback once on the event loop after delay, unless the returned timer is gone.
    virtual std::unique_ptr<ScheduledTimer> schedule(std::chrono::milliseconds delay,
                                                     std::function<void()> callback) = 0;

    // The process-wide real clock.
    static Clock &system();
};

// Suspends the calling coroutine for delay on clock.
QCoro::Task<void> sleepFor(Clock &clock, std::chrono::milliseconds delay);

} // namespace kuvra
