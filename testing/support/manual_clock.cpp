/*
 * Keeps the callbacks in a map ordered by due time, shared with the timer handles, and runs them
 * from inside advance(). Destroying a handle cancels its callback.
 */
#include "support/manual_clock.h"

namespace kuvra::testing {
namespace {

template<typename Timers>
class ManualTimer final : public ScheduledTimer {
public:
    ManualTimer(std::weak_ptr<Timers> timers, std::uint64_t id) : timers_(std::move(timers)), id_(id) {}
    ~ManualTimer() override
    {
        if (auto timers = timers_.lock()) {
            for (auto it = timers->begin(); it != timers->end(); ++it) {
                if (it->second.first == id_) {
                    timers->erase(it);
                    break;
                }
            }
        }
    }

private:
    // Weak, so a handle that outlives the clock finds nothing to cancel.
    std::weak_ptr<Timers> timers_;
    std::uint64_t id_;
};

} // namespace

ManualClock::ManualClock(std::int64_t startMs) : now_(startMs) {}

std::unique_ptr<ScheduledTimer> ManualClock::schedule(std::chrono::milliseconds delay,
                                                      std::function<void()> callback)
{
    const auto id = nextId_++;
    timers_->emplace(now_ + delay.count(), std::make_pair(id, std::move(callback)));
    return std::make_unique<ManualTimer<Timers>>(timers_, id);
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const std::int64_t target = now_ + by.count();
    while (!timers_->empty() && timers_->begin()->first <= target) {
        auto it = timers_->begin();
        // If set() has jumped past a due time, max keeps the clock from going back.
        now_ = std::max(now_, it->first);
        auto callback = std::move(it->second.second);
        // Erased before the call, because the callback may destroy its own handle or schedule
        // more. From 1000, advance(100) runs a timer due at 1050, and one it sets 30 ahead runs at
        // 1080.
        timers_->erase(it);
        callback();
    }
    now_ = target;
}

} // namespace kuvra::testing
