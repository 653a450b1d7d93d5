#pragma once

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace kuvra {

// How the cashier leaves the till: closing the shift first, or leaving it open for the next
// sign-in.
enum class ExitChoice { closeAndExit, exitOnly };

// Asks whether to leave the till. With an open shift it offers to close the shift and leave, or
// to leave with the shift open; without one only to leave. Completes with the choice, or nothing
// when the cashier cancels (cancel, Escape, a click outside).
QCoro::Task<std::optional<ExitChoice>> showExitDialog(QWidget *context, bool hasOpenShift);

} // namespace kuvra
