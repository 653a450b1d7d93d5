#pragma once

#include "pos/domain/pos_device_registration.h"
#include "pos/ports/pos_device_registry.h"

#include "core/providers/change_notifier.h"
#include "core/providers/provider.h"
#include "sync/shared_result.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kuvra {

// This device's registration: none until the first start, then what the registry last said.
class PosDeviceController final : public ChangeNotifier {
    Q_OBJECT
public:
    explicit PosDeviceController(std::shared_ptr<PosDeviceRegistry> registry, QObject *parent = nullptr);

    const std::optional<PosDeviceRegistration> &registration() const { return registration_; }

    // Enrolls and keeps the registration. Callers that come while a start runs share it; once it
    // has ended, with success or failure, the next call starts again. A failure leaves the
    // registration as it was.
    QCoro::Task<PosDeviceRegistration> start();
    // Reads the present registration and keeps it.
    QCoro::Task<PosDeviceRegistration> tick();

    // Present and active.
    bool isReady() const;

private:
    QCoro::Task<PosDeviceRegistration> enroll();
    void keep(const PosDeviceRegistration &registration);

    std::shared_ptr<PosDeviceRegistry> registry_;
    std::optional<PosDeviceRegistration> registration_;
    std::optional<SharedResult<PosDeviceRegistration>> running_;
};

extern const Provider<PosDeviceController> posDeviceProvider;

// Whether the device may sell: follows posDeviceProvider.
class PosDeviceReady final : public ChangeNotifier {
    Q_OBJECT
public:
    explicit PosDeviceReady(std::shared_ptr<PosDeviceController> device, QObject *parent = nullptr);
    bool value() const { return value_; }

private:
    std::shared_ptr<PosDeviceController> device_;
    bool value_;
};

extern const Provider<PosDeviceReady> posDeviceReadyProvider;

} // namespace kuvra
