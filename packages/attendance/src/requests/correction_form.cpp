/*
 * Lets the user choose clock-in or clock-out, a moment and a reason, and sends them as one
 * request. The controls write to punch_ and moment_, while the reason stays in its text field;
 * refresh() then redraws from these and rearms the send button. The constructor ends with a
 * refresh(), because the moment's text and the button's handler are empty until then. sendRequest
 * reports through a callback when sending starts and ends, and ready() reads that flag, so a form
 * has one request under way at a time.
 */
#include "correction_form.h"

#include "attendance/ports/attendance_clock.h"
#include "attendance/requests/request_form_parts.h"
#include "attendance/requests/request_texts.h"
#include "attendance_strings.h"

#include "core/providers/provider_scope.h"
#include "sync/detach.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_segmented.h"
#include "ui/pickers/date_picker.h"
#include "ui/section/guard.h"

#include <QDateTime>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

using Json = nlohmann::json;

const auto &texts() { return attendanceStrings().current(); }

QDateTime local(Moment moment)
{
    // Floor goes to the earlier millisecond before 1970 too, where a cast would cut towards zero:
    // -0.5 ms becomes -1, not 0.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

} // namespace

CorrectionForm::CorrectionForm(std::shared_ptr<AttendanceBackend> backend, QWidget *parent)
    : QDialog(parent), backend_(std::move(backend))
{
    const auto &words = texts().requests;
    setObjectName(QStringLiteral("correctionForm"));
    setWindowTitle(words.correction);
    moment_ = nowOn(*ProviderScope::of(parent ? parent : this).read(attendanceClockProvider));

    auto *layout = requestFormLayout(this, words.correction);
    punches_ = new AppSegmented({texts().clockIn, texts().clockOut}, 0, [this](int index) {
        punch_ = index == 0 ? QStringLiteral("in") : QStringLiteral("out");
        refresh();
    }, this);
    punches_->setObjectName(QStringLiteral("punch"));
    layout->addWidget(punches_);
    layout->addSpacing(requestFormGap);

    QPointer<CorrectionForm> self(this);
    momentText_ = addChangeRow(this, layout, requestIcons::schedule, [self] {
        if (self)
            detach(self->change(), "Changing the moment of a correction");
    });
    layout->addSpacing(requestFormGap);

    AppField::Options options;
    options.onChanged = [this](const QString &) { refresh(); };
    reason_ = new AppField(words.reason, options, this);
    reason_->setObjectName(QStringLiteral("reason"));
    layout->addWidget(reason_);

    send_ = addRequestActions(this, layout);
    refresh();
}

bool CorrectionForm::ready() const { return !sending_ && !reason_->text().trimmed().isEmpty(); }

void CorrectionForm::refresh()
{
    // A change reported while the constructor is still adding widgets stops here; send_ is set
    // last, so once it exists the other widgets do too.
    if (!send_)
        return;
    punches_->setSelected(punch_ == u"in" ? 0 : 1);
    momentText_->setText(when(moment_));
    setSendable(send_, ready(), [this] { detach(send(), "Sending a correction"); });
}

QCoro::Task<void> CorrectionForm::change()
{
    QPointer<CorrectionForm> self(this);
    auto &scope = ProviderScope::of(this);
    const auto picker = scope.read(datePickerProvider);
    const std::int64_t now = scope.read(attendanceClockProvider)->nowMs();
    // The LL keeps the product in 64 bits: 31 days are 2,678,400,000 ms, more than a 32-bit int
    // holds. With now on 15 May, the first day offered is 14 April.
    const QDate first = QDateTime::fromMSecsSinceEpoch(now - 31LL * 24 * 3600 * 1000, Qt::LocalTime).date();
    const QDate today = QDateTime::fromMSecsSinceEpoch(now, Qt::LocalTime).date();
    const QDateTime current = local(moment_);

    auto pickingDay = picker->pickDate(this, current.date(), first, today);
    const std::optional<QDate> day = co_await pickingDay;
    // The form may be deleted or closed while the day is being picked, and then no time picker may
    // open over it. Cancelling either picker leaves moment_ as it was, since it is written only
    // after both have answered.
    if (!self || !day || !self->isVisible())
        co_return;
    auto pickingTime = picker->pickTime(this, QTime(current.time().hour(), current.time().minute()));
    const std::optional<QTime> time = co_await pickingTime;
    if (!self || !time)
        co_return;
    const QDateTime picked(*day, QTime(time->hour(), time->minute()), Qt::LocalTime);
    self->moment_ = momentFromMs(picked.toMSecsSinceEpoch());
    self->refresh();
}

QCoro::Task<void> CorrectionForm::send()
{
    // The button's handler is not the only way in, as send() is public, so the condition is tested
    // again here.
    if (!ready())
        co_return;
    QPointer<CorrectionForm> self(this);
    const Json request{
        {"kind", "correction"},
        {"punch", punch_.toStdString()},
        {"at", writeMoment(moment_).toStdString()},
        {"reason", reason_->text().toStdString()},
    };
    auto sending = sendRequest(this, backend_, request, [this](bool busy) {
        sending_ = busy;
        refresh();
    });
    co_await sending;
}

} // namespace kuvra
