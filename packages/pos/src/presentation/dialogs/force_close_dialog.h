#pragma once

#include "pos/domain/cashier.h"
#include "pos/domain/terminal.h"

#include <QCoro/QCoroTask>
#include <QList>

class QWidget;

namespace kuvra {

class ProviderContainer;

// Who may approve closing a shift another cashier left open: the day's managers and admins of
// the branch, and the shift's own cashier whatever their role, in the roster's order.
QList<Cashier> forceCloseSupervisors(const QList<ScheduledCashier> &roster, const QString &shiftCashierId);

// Asks a supervisor to approve closing openShift on terminal with their PIN, with the counted
// cash and notes, then checks the PIN and closes the shift in the store. A failure shows under
// the PIN and keeps every entry, so the supervisor can try again. Completes with true once the
// shift is closed, false when cancelled (or when context's window goes). A click outside and
// Escape do not close it. Reads its providers from container before it first waits.
QCoro::Task<bool> showForceCloseDialog(QWidget *context, ProviderContainer &container, TerminalOpenShift openShift,
                                       Terminal terminal);

} // namespace kuvra
