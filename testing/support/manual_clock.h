#pragma once

#include "sync/clock.h"

#include <map>
#include <memory>

namespace kuvra::testing {

// A clock that moves only when the test says so. Timers fire, in time order, as advance() passes
// their due time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t startMs = 1'767'225'600'000); // 2026-01-01T00:00:00Z

    std::int64_t nowMs() const override { return now_; }
    std::unique_ptr<ScheduledTimer> schedule(std::chrono::milliseconds delay,
                                             std::function<void()> callback) override;

    void set(std::int64_t ms) { now_ = ms; }
    void advance(std::chrono::milliseconds by);
    std::size_t pendingTimers() const { return timers_->size(); }

private:
    using Timers = std::multimap<std::int64_t, std::pair<std::uint64_t, std::function<void()>>>;
    std::int64_t now_;
    std::uint64_t nextId_ = 0;
    std::shared_ptr<Timers> timers_ = std::make_shared<Timers>();
};

} // namespace kuvra::testing
