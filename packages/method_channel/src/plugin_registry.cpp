#include "plugin_registry.h"

#include "sync/errors.h"

namespace kuvra {

PluginRegistry::~PluginRegistry()
{
    // Latest first, so a plug-in never outlives one registered before it.
    for (auto key = order_.crbegin(); key != order_.crend(); ++key)
        registrars_.erase(*key);
}

PluginRegistrar &PluginRegistry::registrarFor(const QString &key)
{
    if (registrars_.contains(key))
        throw StateError("The plug-in " + key.toStdString() + " is already registered");
    auto &registrar = registrars_[key];
    registrar = std::make_unique<PluginRegistrar>(key, *messenger_);
    order_ << key;
    return *registrar;
}

} // namespace kuvra
