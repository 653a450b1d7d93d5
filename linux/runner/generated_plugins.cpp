/*
 * Has each plug-in register itself through a registrar of its own, which the registry gives out
 * under the plug-in's name.
 */
#include "generated_plugins.h"

#include "renewer_plugin/renewer_plugin.h"
#include "sigilbox_plugin/sigilbox_plugin.h"

namespace kuvra::runner {

void registerGeneratedPlugins(PluginRegistry &registry)
{
    renewer::RenewerPlugin::registerWith(registry.registrarFor(QStringLiteral("RenewerPlugin")));
    sigilbox::SigilboxPlugin::registerWith(registry.registrarFor(QStringLiteral("SigilboxPlugin")));
}

} // namespace kuvra::runner
