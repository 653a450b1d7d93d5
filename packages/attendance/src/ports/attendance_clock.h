#pragma once

#include "attendance/records/moment.h"

#include "core/providers/provider.h"
#include "sync/clock.h"

namespace kuvra {

// The wall clock of the attendance screens that work out a period from now; the system clock
// unless a test fixes it.
extern const Provider<Clock> attendanceClockProvider;

// Now on clock as a moment. The real clock gives microseconds; any other gives what its
// milliseconds hold.
Moment nowOn(const Clock &clock);

} // namespace kuvra
