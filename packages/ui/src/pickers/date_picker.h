#pragma once

#include "core/providers/provider.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QTime>

#include <optional>

class QWidget;

namespace kuvra {

struct DateRange {
    QDate first;
    QDate last;
    bool operator==(const DateRange &) const = default;
};

// Picking a day, a span of days or a time of day. Each opens its dialog over context's window
// without a nested event loop and completes with the choice, or nothing when dismissed. Tests
// override datePickerProvider with answers of their own.
class DatePicker {
public:
    virtual ~DatePicker() = default;

    // A day from first to last, initial shown selected (moved inside the bounds).
    virtual QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last) = 0;
    // A span inside first..last whose first day is not after its last.
    virtual QCoro::Task<std::optional<DateRange>> pickDateRange(
        QWidget *context, std::optional<DateRange> initial, QDate first, QDate last)
        = 0;
    virtual QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial) = 0;
};

// The platform's dialogs unless overridden.
extern const Provider<DatePicker> datePickerProvider;

} // namespace kuvra
