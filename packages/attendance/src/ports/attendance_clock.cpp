/*
 * Supplies the screens' clock and turns a clock's reading into a moment.
 */
#include "attendance_clock.h"

namespace kuvra {

// The system clock is not owned here, so the deleter does nothing.
const Provider<Clock> attendanceClockProvider(QStringLiteral("attendanceClockProvider"),
    [](ProviderContainer &) { return std::shared_ptr<Clock>(&Clock::system(), [](Clock *) {}); });

Moment nowOn(const Clock &clock)
{
    // Compares addresses, so only the system clock instance itself takes this finer path.
    if (&clock == &Clock::system())
        return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    return momentFromMs(clock.nowMs());
}

} // namespace kuvra
