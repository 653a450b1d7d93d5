#pragma once

#include "core/providers/provider.h"
#include "sync/clock.h"

namespace kuvra {

// The wall clock of the attendance screens that work out a period from now; the system clock
// unless a test fixes it.
extern const Provider<Clock> attendanceClockProvider;

} // namespace kuvra
