#pragma once

// The clock of the scale benchmark's two processes, the till and its Head: real time moved back
// to 2026-01-01 (where the test company's certificates are valid) from the moment the process
// started, so that the two agree within the gap between their starts. Timers of a sync period or
// longer never fire: the benchmark exchanges when it means to measure an exchange.
#include "sync/clock.h"

#include <chrono>
#include <cstdint>

namespace kuvra::bench {

class ScaleClock final : public Clock {
public:
    static constexpr std::int64_t startMs = 1'767'225'600'000;
    static constexpr std::chrono::milliseconds longest{20'000};

    std::int64_t nowMs() const override { return startMs + elapsedMs(); }

    std::unique_ptr<ScheduledTimer> schedule(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        if (delay >= longest)
            return std::make_unique<ScheduledTimer>();
        return Clock::system().schedule(delay, std::move(callback));
    }

private:
    static std::int64_t elapsedMs()
    {
        static const auto start = std::chrono::steady_clock::now();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    }
};

} // namespace kuvra::bench
