#pragma once

#include "core/providers/provider.h"

namespace kuvra {

// The text of the failure when a port is read before the app has overridden it.
std::string unimplementedPortMessage(const QString &providerName);

// A provider of a port that the app fills in at start-up. Until then, reading it fails with an
// UnimplementedError that names the provider.
template<typename Port>
Provider<Port> unimplementedPort(const QString &providerName)
{
    return requiredProvider<Port>(providerName, unimplementedPortMessage(providerName));
}

} // namespace kuvra
