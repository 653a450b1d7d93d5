/*
 * Tests how a terminal gets its registration: the port defaults, a registry that answers at once,
 * the controller that enrolls and refreshes, and the module that starts it. The fake registry can
 * hold a call, release it or fail the next one, which lets a test stop an enroll midway and look
 * at the state in between. start() goes through enroll and tick() through current; the ready flag
 * is false while the device is provisioning and true once it is active.
 */
#include "pos_fakes/fake_till.h"
#include "support/failure_message.h"
#include "support/run_task.h"

#include "pos/application/pos_device_controller.h"
#include "pos/ports/pos_ports.h"
#include "pos/shell/pos_module.h"

#include "core/ports/port_provider.h"
#include "core/providers/provider_container.h"
#include "sync/clock.h"

#include "pos_fakes/pos_printers.h"

#include <gtest/gtest.h>

namespace kuvra::testing {
namespace {

const PosDeviceRegistration waiting{PosDeviceState::provisioning, seed::terminal, "TRM-482", "Kasir Depan"};
const PosDeviceRegistration active = waiting.withState(PosDeviceState::active);

TEST(PosPorts, UnfilledPortsFailNamingTheProviderAndTheClockDefaultsToTheSystemClock)
{
    auto container = ProviderContainer::create();
    // The message has to name the provider, so that a forgotten override can be found from the
    // error text alone.
    EXPECT_EQ(failureMessage<UnimplementedError>([&] { container->read(posRepositoryProvider); }),
              unimplementedPortMessage("posRepositoryProvider"));
    EXPECT_EQ(failureMessage<UnimplementedError>([&] { container->read(posDeviceRegistryProvider); }),
              unimplementedPortMessage("posDeviceRegistryProvider"));
    EXPECT_EQ(failureMessage<UnimplementedError>([&] { container->read(posConfigProvider); }),
              unimplementedPortMessage("posConfigProvider"));
    EXPECT_TRUE(unimplementedPortMessage("posConfigProvider").starts_with("Port posConfigProvider"));
    EXPECT_EQ(container->read(posNowProvider).get(), &Clock::system());
    // These ports may stay unfilled: they give an empty value instead of throwing.
    EXPECT_FALSE(container->get(posScannerProvider));
    EXPECT_FALSE(container->get(posSignInGateProvider));
    EXPECT_TRUE(container->get(posGateActionsProvider).isEmpty());
}

TEST(ImmediateDeviceRegistry, AnswersEnrollAndCurrentAlikeAndAtOnce)
{
    ImmediateDeviceRegistry registry(seed::terminal, "TRM-482", "Kasir Depan");
    auto enrolled = registry.enroll();
    // Checked before runTask, which waits for the task and so would hide an answer that came late.
    ASSERT_TRUE(enrolled.isReady()) << "no wait on the event loop";
    EXPECT_EQ(runTask(std::move(enrolled)), active);
    EXPECT_EQ(runTask(registry.current()), active);
    EXPECT_EQ(runTask(registry.enroll()), active) << "answers stay the same";
}

TEST(PosDeviceController, StartsThatOverlapShareOneEnrollAndALaterStartEnrollsAgain)
{
    FakeTill till;
    till.registry->setRegistration(waiting);
    PosDeviceController &device = till.get(posDeviceProvider);
    PosDeviceReady &ready = till.get(posDeviceReadyProvider);
    EXPECT_EQ(device.registration(), std::nullopt);

    // Keeps the first enroll waiting so that the second start falls within it; otherwise the first
    // could finish before the second begins.
    till.registry->hold(DeviceCall::enroll);
    std::optional<PosDeviceRegistration> first, second;
    // The target pointer is a parameter and so is copied into the coroutine frame, but device is
    // captured in the closure, so startInto must outlive both tasks.
    auto startInto = [&device](std::optional<PosDeviceRegistration> *into) -> QCoro::Task<void> {
        *into = co_await device.start();
    };
    auto a = startInto(&first);
    auto b = startInto(&second);
    EXPECT_EQ(till.registry->count(DeviceCall::enroll), 1);
    till.registry->release(DeviceCall::enroll);
    ASSERT_TRUE(spinUntil([&] { return first && second; }));
    EXPECT_EQ(first, waiting);
    EXPECT_EQ(second, waiting);
    EXPECT_EQ(device.registration(), waiting);
    EXPECT_FALSE(ready.value());

    till.registry->setRegistration(active);
    EXPECT_EQ(runTask(device.start()), active);
    // Sharing lasts only as long as the enroll in flight: the two overlapping starts made one
    // call, this later one makes the second.
    EXPECT_EQ(till.registry->count(DeviceCall::enroll), 2);
    EXPECT_TRUE(ready.value());
}

TEST(PosDeviceController, AFailedStartKeepsTheRegistrationAndCanBeTriedAgain)
{
    FakeTill till;
    PosDeviceController &device = till.get(posDeviceProvider);
    // Only one call fails, so the second start gets the fake's default registration, which is
    // active.
    till.registry->failNext(DeviceCall::enroll, std::make_exception_ptr(CallFailed("unavailable", "no Head")));
    EXPECT_THROW(runTask(device.start()), CallFailed);
    EXPECT_EQ(device.registration(), std::nullopt);
    EXPECT_EQ(runTask(device.start()), active);
    EXPECT_TRUE(till.get(posDeviceReadyProvider).value());
}

TEST(PosDeviceController, TickReadsThePresentRegistration)
{
    FakeTill till;
    till.registry->setRegistration(waiting);
    PosDeviceController &device = till.get(posDeviceProvider);
    runTask(device.start());
    int changes = 0;
    // Connected after start(), so the count covers tick() alone: one signal for the flip from
    // false to true.
    QObject::connect(&till.get(posDeviceReadyProvider), &ChangeNotifier::changed, [&changes] { ++changes; });
    till.registry->setRegistration(active);
    EXPECT_EQ(runTask(device.tick()), active);
    EXPECT_EQ(device.registration(), active);
    EXPECT_TRUE(till.get(posDeviceReadyProvider).value());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(till.registry->count(DeviceCall::current), 1);
}

TEST(PosModule, InitReturnsAtOnceAndSwallowsAFailingStart)
{
    FakeTill till;
    PosModule module;
    till.registry->hold(DeviceCall::enroll);
    auto init = module.init(*till.container);
    // The task is complete although the enroll is still held, so loading the module does not wait
    // for the registry.
    EXPECT_TRUE(init.isReady());
    runTask(std::move(init));
    EXPECT_EQ(till.registry->count(DeviceCall::enroll), 1);
    // Set while the enroll is still held, so the release ends that call with the error. Nobody
    // awaits the start by then, so the module has to absorb it.
    till.registry->failNext(DeviceCall::enroll, std::make_exception_ptr(StateError("refused")));
    till.registry->release(DeviceCall::enroll);
    QCoreApplication::processEvents();
    EXPECT_EQ(till.get(posDeviceProvider).registration(), std::nullopt);

    // With the till's own registry the device is ready as soon as init has run.
    till.container->overrideWithValue<PosDeviceRegistry>(
        posDeviceRegistryProvider, std::make_shared<ImmediateDeviceRegistry>(seed::terminal, "TRM-482", "Kasir Depan"));
    // Both providers were already built on the fake registry; invalidating them makes the next
    // read build them on the replacement.
    till.container->invalidate(posDeviceProvider);
    till.container->invalidate(posDeviceReadyProvider);
    runTask(module.init(*till.container));
    EXPECT_TRUE(till.get(posDeviceReadyProvider).value());
}

} // namespace
} // namespace kuvra::testing
