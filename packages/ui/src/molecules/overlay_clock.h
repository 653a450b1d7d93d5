#pragma once

namespace kuvra {

class Clock;

// The clock that times toasts and snack bars: the system clock unless a test puts in its own
// (nullptr restores the system clock). Timers already running keep the clock they started on.
void setOverlayClock(Clock *clock);
Clock &overlayClock();

} // namespace kuvra
