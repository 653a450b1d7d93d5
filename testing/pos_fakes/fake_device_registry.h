#pragma once

#include "pos/ports/pos_device_registry.h"
#include "sync/shared_result.h"

#include <QList>

#include <exception>
#include <map>

namespace kuvra::testing {

enum class DeviceCall { enroll, current };

// A device registry whose answer the test sets: both operations give registration(), unless a
// failure is queued for the call; hold() keeps calls waiting until release().
class FakeDeviceRegistry final : public PosDeviceRegistry {
public:
    explicit FakeDeviceRegistry(PosDeviceRegistration registration = {PosDeviceState::active, "pos-0a4820", "TRM-482",
                                                                       "Kasir Depan"});

    QCoro::Task<PosDeviceRegistration> enroll() override;
    QCoro::Task<PosDeviceRegistration> current() override;

    void setRegistration(PosDeviceRegistration registration) { registration_ = std::move(registration); }
    const PosDeviceRegistration &registration() const { return registration_; }
    void failNext(DeviceCall call, std::exception_ptr error) { failures_[call].append(std::move(error)); }
    void hold(DeviceCall call);
    void release(DeviceCall call);
    int count(DeviceCall call) const;

private:
    QCoro::Task<PosDeviceRegistration> answer(DeviceCall call);

    PosDeviceRegistration registration_;
    std::map<DeviceCall, QList<std::exception_ptr>> failures_;
    std::map<DeviceCall, SharedResult<void>> holds_;
    std::map<DeviceCall, int> counts_;
};

} // namespace kuvra::testing
