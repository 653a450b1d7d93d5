/*
 * Gives the window the backend and test clock through provider overrides, set before root is shown
 * because showing it starts the reads.
 */
#include "leave_screens.h"

#include "leave/leave_frame.h"

namespace kuvra::testing {

void LeaveScreens::start(QWidget *root, bool canManage)
{
    backend = far.backend<leave::LeaveBackend>(canManage);
    auto providers = ProviderContainer::create();
    providers->overrideWithValue(leave::leaveBackendProvider, backend);
    providers->overrideWithValue<Clock>(leave::leaveClockProvider, clock);
    show(root, providers);
}

} // namespace kuvra::testing
