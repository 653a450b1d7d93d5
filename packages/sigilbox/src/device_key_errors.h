#pragma once

#include "sync/errors.h"

namespace kuvra {

// The user dismissed or failed the presence prompt: a signature that was not given.
KUVRA_DECLARE_ERROR(DeviceKeyCancelled)
// The key plug-in holds no key under the alias, or could not make one.
KUVRA_DECLARE_ERROR(DeviceKeyUnavailable)

} // namespace kuvra
