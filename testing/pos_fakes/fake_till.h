#pragma once

#include "pos_fakes/fake_device_registry.h"
#include "pos_fakes/fake_image_loader.h"
#include "pos_fakes/fake_pos_repository.h"
#include "support/manual_clock.h"

#include "pos/config/pos_config.h"

#include "core/providers/provider_container.h"

#include <memory>

namespace kuvra::testing {

// The sales module's ports filled as a till fills them, with fakes: a store over the shop (the
// standard seed unless given), a registry that answers active, the till's configuration for
// TRM-482 of branch b1, product pictures from memory (so no test reaches the network), and a
// manual clock starting at 08.00 on Sunday 14 June 2026 in Jakarta.
struct FakeTill {
    explicit FakeTill(const PosSeedShop &shop = PosSeedShop::standard());

    template<typename T>
    T &get(const Provider<T> &provider)
    {
        return container->get(provider);
    }

    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<FakePosRepository> store;
    std::shared_ptr<FakeDeviceRegistry> registry;
    std::shared_ptr<PosConfig> config;
    std::shared_ptr<FakeImageLoader> images;
    std::shared_ptr<ProviderContainer> container;
};

} // namespace kuvra::testing
