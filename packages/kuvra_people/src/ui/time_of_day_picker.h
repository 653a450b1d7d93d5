#pragma once

#include "core/providers/provider.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QTime>

#include <optional>

class QWidget;

namespace kuvra {

// Asks for a time of day in a dialog over context's window, with a help text above the time,
// without a nested event loop. Completes with the time, or nothing when the dialog is dismissed.
// Tests override timeOfDayPickerProvider with answers of their own.
class TimeOfDayPicker {
public:
    virtual ~TimeOfDayPicker() = default;
    virtual QCoro::Task<std::optional<QTime>> pick(QWidget *context, QTime initial, QString help) = 0;
};

// A dialog with a time field unless overridden.
extern const Provider<TimeOfDayPicker> timeOfDayPickerProvider;

} // namespace kuvra
