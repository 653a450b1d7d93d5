/*
 * Words the error for a provider the host left unset.
 */
#include "section_backend.h"

namespace kuvra {

std::string hostMustOverride(const QString &providerName)
{
    return "The host must override " + providerName.toStdString();
}

} // namespace kuvra
