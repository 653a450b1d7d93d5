/*
 * Keeps one unowned clock pointer for the process, consulted afresh on every lookup.
 */
#include "overlay_clock.h"

#include "sync/clock.h"

namespace kuvra {
namespace {
Clock *injected = nullptr;
} // namespace

void setOverlayClock(Clock *clock) { injected = clock; }

Clock &overlayClock() { return injected ? *injected : Clock::system(); }

} // namespace kuvra
