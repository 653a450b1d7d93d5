#include "attendance_clock.h"

namespace kuvra {

const Provider<Clock> attendanceClockProvider(QStringLiteral("attendanceClockProvider"),
    [](ProviderContainer &) { return std::shared_ptr<Clock>(&Clock::system(), [](Clock *) {}); });

} // namespace kuvra
