/*
 * Collects a day, a number of minutes and a reason, and sends them as an overtime request. day_ is
 * the only input kept as a field; the duration and the reason are read from their text fields each
 * time they are needed. Every edit leads to refresh(), which shows the day and gives the send
 * button a handler only while ready() holds. send() tests ready() once more and then leaves the
 * sending flag and the closing of the form to sendRequest.
 */
#include "overtime_form.h"

#include "attendance/ports/attendance_clock.h"
#include "attendance/requests/request_form_parts.h"
#include "attendance/requests/request_texts.h"
#include "attendance_strings.h"

#include "core/providers/provider_scope.h"
#include "sync/detach.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/pickers/date_picker.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kuvra {
namespace {

using Json = nlohmann::json;

const auto &texts() { return attendanceStrings().current(); }

QDate localDate(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).date(); }

} // namespace

std::optional<std::int64_t> durationMinutes(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    // The pattern decides which spellings count and the conversion below catches overflow. " +90 "
    // gives 90, while "1.5" and an empty text stop here; 9223372036854775808 matches but is one
    // above the 64-bit maximum, so it fails at toLongLong.
    if (!integer.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

OvertimeForm::OvertimeForm(std::shared_ptr<AttendanceBackend> backend, QWidget *parent)
    : QDialog(parent), backend_(std::move(backend))
{
    const auto &words = texts().requests;
    setObjectName(QStringLiteral("overtimeForm"));
    setWindowTitle(words.overtime);
    // The clock comes from the provider and not from the system directly, so the starting day and
    // the limits in change() follow the same source.
    day_ = localDate(ProviderScope::of(parent ? parent : this).read(attendanceClockProvider)->nowMs());

    auto *layout = requestFormLayout(this, words.overtime);
    QPointer<OvertimeForm> self(this);
    dayText_ = addChangeRow(this, layout, requestIcons::calendar, [self] {
        if (self)
            detach(self->change(), "Changing the day of an overtime request");
    });
    layout->addSpacing(requestFormGap);

    auto *durationRow = new QHBoxLayout;
    durationRow->setSpacing(requestFormGap / 2);
    AppField::Options numeric;
    numeric.keyboardType = Qt::ImhFormattedNumbersOnly;
    numeric.onChanged = [this](const QString &) { refresh(); };
    duration_ = new AppField(words.duration, numeric, this);
    duration_->setObjectName(QStringLiteral("duration"));
    duration_->setText(QStringLiteral("60"));
    durationRow->addWidget(duration_, 1);
    auto *unit = new StyledText(words.minutes, [](const AppTheme &theme) {
        return theme.textTheme.bodyLarge.withColor(theme.scheme.onSurfaceVariant);
    }, this);
    unit->setObjectName(QStringLiteral("unit"));
    durationRow->addWidget(unit, 0, Qt::AlignBottom);
    layout->addLayout(durationRow);
    layout->addSpacing(requestFormGap);

    AppField::Options options;
    options.onChanged = [this](const QString &) { refresh(); };
    reason_ = new AppField(words.reason, options, this);
    reason_->setObjectName(QStringLiteral("reason"));
    layout->addWidget(reason_);

    send_ = addRequestActions(this, layout);
    refresh();
}

bool OvertimeForm::ready() const
{
    // The optional is tested for having a value, not for the value itself, so "0" counts as a
    // usable duration.
    return !sending_ && !reason_->text().trimmed().isEmpty() && durationMinutes(duration_->text());
}

void OvertimeForm::refresh()
{
    // The duration field gets its callback and its starting text before reason_ exists. Without
    // this return, a change reported at that point would make ready() use a null pointer.
    if (!send_)
        return;
    dayText_->setText(mediumDate(day_));
    setSendable(send_, ready(), [this] { detach(send(), "Sending an overtime request"); });
}

QCoro::Task<void> OvertimeForm::change()
{
    QPointer<OvertimeForm> self(this);
    auto &scope = ProviderScope::of(this);
    const auto picker = scope.read(datePickerProvider);
    const std::int64_t now = scope.read(attendanceClockProvider)->nowMs();
    // The 31 days are taken off as milliseconds before the conversion to a local date. If now is
    // 10:00 on 31 March, the earliest day is 28 February in a common year, give or take a clock
    // change near midnight.
    auto picking = picker->pickDate(this, day_, localDate(now - 31LL * 24 * 3600 * 1000), localDate(now));
    const std::optional<QDate> day = co_await picking;
    // A cancelled picker gives no day, and day_ then keeps its value. The pointer check comes
    // first because the form can be deleted while the picker is open.
    if (!self || !day)
        co_return;
    self->day_ = *day;
    self->refresh();
}

QCoro::Task<void> OvertimeForm::send()
{
    if (!ready())
        co_return;
    const Json request{
        {"kind", "overtime"},
        {"date", dayText(day_).toStdString()},
        {"minutes", *durationMinutes(duration_->text())},
        {"reason", reason_->text().toStdString()},
    };
    // The callback holds a plain this, which works because sendRequest calls it at the start and
    // later only if the form still exists.
    auto sending = sendRequest(this, backend_, request, [this](bool busy) {
        sending_ = busy;
        refresh();
    });
    co_await sending;
}

} // namespace kuvra
