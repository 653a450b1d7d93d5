/*
 * Supplies the leave screens' retry texts and their clock.
 */
#include "leave_frame.h"

#include "leave_strings.h"

namespace kuvra::leave {

WatchedTexts panelTexts()
{
    const LeaveStrings &strings = leaveStrings().current();
    return {strings.unreachable, strings.tryAgain};
}

// The empty deleter keeps the shared_ptr from deleting the system clock, which it does not own.
const Provider<Clock> leaveClockProvider(QStringLiteral("leaveClockProvider"),
    [](ProviderContainer &) { return std::shared_ptr<Clock>(&Clock::system(), [](Clock *) {}); });

} // namespace kuvra::leave
