#pragma once

#include "core/modules/feature_module.h"

namespace kuvra {

// The sales module's start hook: starts the device registration in the background and returns
// at once. A failing start is dropped; the device gate shows it and tries again.
class PosModule final : public FeatureModule {
public:
    QCoro::Task<void> init(ProviderContainer &container) override;
};

} // namespace kuvra
