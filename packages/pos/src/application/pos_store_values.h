#pragma once

#include "pos/domain/cashier.h"
#include "pos/domain/shift.h"
#include "pos/domain/terminal.h"

#include "core/providers/async_value.h"
#include "core/providers/provider.h"

#include <optional>

namespace kuvra {

// Values the gate screens and the closing dialogs read from the store. Each loads when first
// read; a screen that wants it fresh invalidates it (or the provider) when it is shown.

// The signed-in cashier's open shift, none without a cashier; loads again when the cashier's id
// changes (and only then).
extern const Provider<AsyncNotifier<std::optional<Shift>>> cashierOpenShiftProvider;
// Today's roster of the till's branch, today being the date of posNowProvider.
extern const Provider<AsyncNotifier<QList<ScheduledCashier>>> scheduledCashiersProvider;
// This till's terminal.
extern const Provider<AsyncNotifier<Terminal>> deviceTerminalProvider;
// This till's terminal among its branch's, with its open shifts; PosNotFound "terminal" when the
// branch has no such terminal.
extern const Provider<AsyncNotifier<TerminalAvailability>> deviceAvailabilityProvider;

} // namespace kuvra
