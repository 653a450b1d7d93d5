#pragma once

#include "pos/domain/pos_device_registration.h"

#include <QCoro/QCoroTask>

namespace kuvra {

// Registers this device as its terminal.
class PosDeviceRegistry {
public:
    virtual ~PosDeviceRegistry() = default;
    // Registers this device, or confirms it, and gives the resulting registration.
    virtual QCoro::Task<PosDeviceRegistration> enroll() = 0;
    virtual QCoro::Task<PosDeviceRegistration> current() = 0;
};

// The till's registry: the terminal is known at start-up, so both operations answer at once with
// the state it holds (active as the till makes it). It never fails and contacts nothing.
class ImmediateDeviceRegistry final : public PosDeviceRegistry {
public:
    ImmediateDeviceRegistry(QString terminalId, QString terminalCode, QString terminalName,
                            PosDeviceState state = PosDeviceState::active);

    QCoro::Task<PosDeviceRegistration> enroll() override;
    QCoro::Task<PosDeviceRegistration> current() override;

private:
    PosDeviceRegistration registration_;
};

} // namespace kuvra
