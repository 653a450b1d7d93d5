#pragma once

// Stand-ins for time and randomness in fuzz targets that drive asynchronous code: time never
// moves and no timer ever fires, so a run depends on its input alone.
#include "sync/clock.h"
#include "sync/random_source.h"

namespace kuvra::fuzz {

class NeverClock final : public Clock {
public:
    std::int64_t nowMs() const override { return 1'767'225'600'000; }
    std::unique_ptr<ScheduledTimer> schedule(std::chrono::milliseconds, std::function<void()>) override
    {
        return std::make_unique<ScheduledTimer>();
    }
};

class FixedRandom final : public RandomSource {
public:
    QByteArray bytes(qsizetype count) override { return QByteArray(count, '\x5a'); }
};

} // namespace kuvra::fuzz
