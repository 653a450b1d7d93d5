/*
 * Both operations run through answer(), which counts the call, waits while it is held, then throws
 * a queued failure or returns the registration.
 */
#include "pos_fakes/fake_device_registry.h"

namespace kuvra::testing {

FakeDeviceRegistry::FakeDeviceRegistry(PosDeviceRegistration registration) : registration_(std::move(registration)) {}

QCoro::Task<PosDeviceRegistration> FakeDeviceRegistry::enroll() { return answer(DeviceCall::enroll); }

QCoro::Task<PosDeviceRegistration> FakeDeviceRegistry::current() { return answer(DeviceCall::current); }

QCoro::Task<PosDeviceRegistration> FakeDeviceRegistry::answer(DeviceCall call)
{
    // Counted before the wait, so held and failing calls count too.
    ++counts_[call];
    // Looked up again after each wake, since hold() may have set a new gate meanwhile.
    for (auto held = holds_.find(call); held != holds_.end(); held = holds_.find(call)) {
        const SharedResult<void> gate = held->second;
        co_await gate.wait();
    }
    // Taken after the wait, so a failure queued during a hold still applies; each serves one call,
    // oldest first.
    QList<std::exception_ptr> &queued = failures_[call];
    if (!queued.isEmpty())
        std::rethrow_exception(queued.takeFirst());
    co_return PosDeviceRegistration(registration_);
}

void FakeDeviceRegistry::hold(DeviceCall call)
{
    if (!holds_.contains(call))
        holds_.emplace(call, SharedResult<void>());
}

void FakeDeviceRegistry::release(DeviceCall call)
{
    auto held = holds_.find(call);
    if (held == holds_.end())
        return;
    SharedResult<void> gate = held->second;
    // Erased before the gate opens, so a woken call does not find it again.
    holds_.erase(held);
    gate.setValue();
}

int FakeDeviceRegistry::count(DeviceCall call) const
{
    const auto found = counts_.find(call);
    return found == counts_.end() ? 0 : found->second;
}

} // namespace kuvra::testing
