/*
 * Starts the till's device controller as a detached task, so init completes without waiting for
 * it.
 */
#include "pos/shell/pos_module.h"

#include "pos/application/pos_device_controller.h"

#include "core/providers/provider_container.h"
#include "sync/detach.h"

namespace kuvra {
namespace {

// By value: the coroutine's frame owns a share of the controller until start ends.
QCoro::Task<void> startQuietly(std::shared_ptr<PosDeviceController> device)
{
    try {
        co_await device->start();
    } catch (...) {
    }
}

} // namespace

QCoro::Task<void> PosModule::init(ProviderContainer &container)
{
    detach(startQuietly(container.read(posDeviceProvider)), "PosModule start");
    co_return;
}

} // namespace kuvra
