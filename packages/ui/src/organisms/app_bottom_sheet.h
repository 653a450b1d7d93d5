#pragma once

#include <QCoro/QCoroTask>
#include <QVariant>

#include <optional>

class QWidget;

namespace kuvra {

// Shows child under title in a modal bottom sheet over context's window, as tall as its content
// (up to the whole window, scrolling beyond), and completes with the value the sheet is closed
// with, or nothing when it is dismissed (Escape, a click on the scrim). The sheet owns child.
// A null context deletes child and answers nothing.
QCoro::Task<std::optional<QVariant>> showAppBottomSheet(QWidget *context, QString title, QWidget *child);

// Closes the sheet that holds inside with value, as its content does when the user has chosen.
// Does nothing when inside is not in a sheet.
void closeAppBottomSheet(QWidget *inside, const QVariant &value);

} // namespace kuvra
