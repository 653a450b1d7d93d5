/*
 * Builds one set of fakes and puts them behind the sales module's providers, so code resolved
 * through the container works on the very objects a test steers through the members.
 */
#include "pos_fakes/fake_till.h"

#include "pos/ports/pos_image_loader.h"
#include "pos/ports/pos_ports.h"

namespace kuvra::testing {

// Members are built in the order the struct declares them, not the order written here. The clock
// must stay declared before the store, which takes a reference to it.
FakeTill::FakeTill(const PosSeedShop &shop)
    : clock(std::make_shared<ManualClock>(1'781'398'800'000)), // 2026-06-14T01:00:00Z
      store(std::make_shared<FakePosRepository>(shop, *clock)),
      registry(std::make_shared<FakeDeviceRegistry>()),
      config(std::make_shared<PosConfig>(PosConfig{.branchId = seed::branch,
                                                   .branchName = seed::branchName,
                                                   .terminalId = seed::terminal,
                                                   .terminalName = "Kasir Depan",
                                                   .receiptHeader = "Toko Kuvra",
                                                   .receiptFooter = "Terima kasih telah berbelanja"})),
      images(std::make_shared<FakeImageLoader>()), container(ProviderContainer::create())
{
    container->overrideWithValue<PosRepository>(posRepositoryProvider, store);
    container->overrideWithValue<PosDeviceRegistry>(posDeviceRegistryProvider, registry);
    container->overrideWithValue(posConfigProvider, config);
    // The same clock the store uses, so moving it shifts screens and PIN locks together.
    container->overrideWithValue<Clock>(posNowProvider, clock);
    container->overrideWithValue<PosImageLoader>(posImageLoaderProvider, images);
}

} // namespace kuvra::testing
