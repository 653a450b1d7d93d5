#pragma once

#include <QCoro/QCoroTask>

namespace kuvra {

class ProviderContainer;

// A feature the app installs at start-up; it prepares itself against the app's providers.
class FeatureModule {
public:
    virtual ~FeatureModule() = default;
    virtual QCoro::Task<void> init(ProviderContainer &container) = 0;
};

} // namespace kuvra
