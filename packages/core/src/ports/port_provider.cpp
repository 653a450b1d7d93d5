/*
 * Builds the error text for a port without a value, naming the provider so its missing override
 * can be found.
 */
#include "port_provider.h"

namespace kuvra {

std::string unimplementedPortMessage(const QString &providerName)
{
    return "Port " + providerName.toStdString() +
           " must be overridden in the app: give it a value in the root ProviderContainer, with the "
           "other overrides in kuvra_app/main.cpp.";
}

} // namespace kuvra
