#pragma once

#include "method_channel/plugin_registry.h"

namespace kuvra::runner {

// Registers the channel plug-ins, each once, in their fixed order. The platform services that
// other platforms reach through plug-ins (links, network state, pickers, notifications, secure
// storage and the rest) are libraries the app calls directly here, so they need no registration.
void registerGeneratedPlugins(PluginRegistry &registry);

} // namespace kuvra::runner
