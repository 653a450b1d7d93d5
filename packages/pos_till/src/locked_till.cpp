/*
 * Builds a RequireScreenLock around the screen; no parent is passed, so the caller takes
 * ownership.
 */
#include "locked_till.h"

#include "sigilbox/require_screen_lock/require_screen_lock.h"

namespace kuvra {

RequireScreenLock *lockedTill(QWidget *screen, Sigilbox keys)
{
    return new RequireScreenLock(screen, std::move(keys));
}

} // namespace kuvra
