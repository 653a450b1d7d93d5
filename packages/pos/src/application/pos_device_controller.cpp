/*
 * Enrolls the device through the registry, keeps the registration it returns and derives a ready
 * flag from it. Overlapping start() calls share one enroll() run through running_, while tick()
 * reads the registry outside that sharing. Both store through keep(), which notifies even for an
 * equal registration; PosDeviceReady passes on only changes of the flag.
 */
#include "pos/application/pos_device_controller.h"

#include "pos/ports/pos_ports.h"

#include "core/providers/provider_container.h"

#include <QPointer>

namespace kuvra {

PosDeviceController::PosDeviceController(std::shared_ptr<PosDeviceRegistry> registry, QObject *parent)
    : ChangeNotifier(parent), registry_(std::move(registry))
{
}

bool PosDeviceController::isReady() const { return registration_ && registration_->state == PosDeviceState::active; }

void PosDeviceController::keep(const PosDeviceRegistration &registration)
{
    registration_ = registration;
    notifyListeners();
}

QCoro::Task<PosDeviceRegistration> PosDeviceController::start()
{
    if (!running_) {
        // enroll() can finish inside this call, and its reset of running_ then comes before the
        // assignment below. Storing such a finished result would leave running_ set, and later
        // starts would get the old answer instead of enrolling again.
        auto started = SharedResult<PosDeviceRegistration>::fromTask(enroll());
        // A registry that answers at once has finished already; there is nothing to share.
        if (!started.isDone())
            running_ = started;
        co_return co_await started.wait();
    }
    // A copy, because enroll() clears running_ while this caller may still be waiting on the
    // result.
    const SharedResult<PosDeviceRegistration> running = *running_;
    co_return co_await running.wait();
}

QCoro::Task<PosDeviceRegistration> PosDeviceController::enroll()
{
    // Turns null if the controller is destroyed during the wait; the registry is copied into the
    // frame for the same reason.
    QPointer<PosDeviceController> alive(this);
    auto registry = registry_;
    std::optional<PosDeviceRegistration> registration;
    std::exception_ptr failure;
    try {
        registration = co_await registry->enroll();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        // Cleared on failure too, and before keep() notifies, so a listener that calls start()
        // begins a new enrollment.
        running_.reset();
        if (registration)
            keep(*registration);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return PosDeviceRegistration(*registration);
}

QCoro::Task<PosDeviceRegistration> PosDeviceController::tick()
{
    QPointer<PosDeviceController> alive(this);
    auto registry = registry_;
    // A failure leaves the coroutine here, before keep(), so the earlier registration stays.
    const PosDeviceRegistration registration = co_await registry->current();
    if (alive)
        keep(registration);
    co_return PosDeviceRegistration(registration);
}

const Provider<PosDeviceController> posDeviceProvider(QStringLiteral("posDeviceProvider"), [](ProviderContainer &container) {
    return std::make_shared<PosDeviceController>(container.read(posDeviceRegistryProvider));
});

PosDeviceReady::PosDeviceReady(std::shared_ptr<PosDeviceController> device, QObject *parent)
    : ChangeNotifier(parent), device_(std::move(device)), value_(device_->isReady())
{
    connect(device_.get(), &ChangeNotifier::changed, this, [this] {
        if (device_->isReady() == value_)
            return;
        value_ = device_->isReady();
        notifyListeners();
    });
}

const Provider<PosDeviceReady> posDeviceReadyProvider(QStringLiteral("posDeviceReadyProvider"),
                                                      [](ProviderContainer &container) {
    return std::make_shared<PosDeviceReady>(container.read(posDeviceProvider));
});

} // namespace kuvra
