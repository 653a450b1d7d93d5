#pragma once

#include "pos/domain/money.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kuvra {

class ProviderContainer;

// What the close-shift dialog hands back: the cash counted in the drawer (0 when nothing was
// entered) and the closing notes exactly as typed.
struct CloseShiftInput {
    Money closingCash = 0;
    QString notes;

    bool operator==(const CloseShiftInput &) const = default;
};

// Reconciles the session's shift: its duration, orders and takings, the takings by method, the
// cash the drawer should hold, the counted cash and the difference with its status. It asks for
// no confirmation and takes 0 as a count. Completes with the count and notes on "close", or
// nothing when closed otherwise (its close button, cancel, Escape, a click outside). The dialog
// follows the session: it shows nothing while the session holds no shift. Reads its providers
// from container before it first waits.
QCoro::Task<std::optional<CloseShiftInput>> showCloseShiftDialog(QWidget *context, ProviderContainer &container);

} // namespace kuvra
