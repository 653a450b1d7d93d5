/*
 * Shows the dialog in which a person asks for leave and sends the request through the
 * LeaveBackend. The choices live in type_ and range_, and refresh derives the state of the widgets
 * from them and from sending_, so it has to run after a change to any of these. Picking dates and
 * sending are coroutines started from button clicks and left to run on their own. The form may be
 * gone when they resume, so both check a QPointer before touching it again.
 */
#include "ask_form.h"

#include "leave_frame.h"
#include "leave_strings.h"
#include "leave_texts.h"

#include "core/i18n/language.h"
#include "core/providers/provider_scope.h"
#include "sync/detach.h"
#include "ui/molecules/app_snack_bar.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/section/guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kuvra::leave {
namespace {

using Json = nlohmann::json;

// Seven days and 365 days in milliseconds. The LL suffix keeps the product in 64 bits, as the
// year, 31,536,000,000 ms, does not fit in 32.
constexpr std::int64_t weekBeforeMs = 604800LL * 1000;
constexpr std::int64_t yearAfterMs = 31536000LL * 1000;

QDate localDay(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date();
}

} // namespace

// Prefers a paid type with a yearly allowance, then a paid one without, then whatever comes first.
// Given a paid type with 0 days followed by a paid one with 12, it picks the second. An empty list
// gives nullopt, which keeps Send disabled.
std::optional<QString> firstType(const std::vector<LeaveType> &types)
{
    for (const LeaveType &type : types)
        if (type.paid && type.daysPerYear > 0)
            return type.id;
    for (const LeaveType &type : types)
        if (type.paid)
            return type.id;
    if (!types.empty())
        return types.front().id;
    return std::nullopt;
}

QString rangeText(const DateRange &range)
{
    return mediumDate(range.first) + dash + mediumDate(range.last);
}

// The parameter types has been moved from by the time type_ is set, so type_ is worked out from
// the member types_, which must be declared before it.
AskForm::AskForm(std::shared_ptr<LeaveBackend> backend, std::vector<LeaveType> types, QWidget *parent)
    : QDialog(parent), backend_(std::move(backend)), types_(std::move(types)), type_(firstType(types_))
{
    const auto &strings = leaveStrings().current();
    setObjectName(QStringLiteral("askForm"));
    setWindowTitle(strings.askForLeave);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16); // the margin of the app's other dialogs
    // Named inside the form too: a window title is not shown where no window manager draws it.
    auto *title = new StyledText(strings.askForLeave, [](const AppTheme &theme) {
        return theme.textTheme.titleLarge.withColor(theme.scheme.onSurface);
    }, this);
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    layout->addSpacing(8);
    auto *fields = new QFormLayout;

    typeBox_ = new QComboBox;
    typeBox_->setObjectName(QStringLiteral("leaveType"));
    for (const LeaveType &type : types_)
        typeBox_->addItem(type.name, type.id);
    // Runs before the change signal is connected, so preselecting does not go through the handler
    // below.
    if (type_)
        typeBox_->setCurrentIndex(typeBox_->findData(*type_));
    typeBox_->setAccessibleName(strings.form.leaveType);
    fields->addRow(strings.form.leaveType, typeBox_);

    dates_ = new QPushButton;
    dates_->setObjectName(QStringLiteral("pickDates"));
    dates_->setProperty("variant", QStringLiteral("outlined")); // a field's value, not an action
    fields->addRow(dates_);

    half_ = new QCheckBox(strings.form.halfDay);
    half_->setObjectName(QStringLiteral("halfDay"));
    fields->addRow(half_);

    reason_ = new QLineEdit;
    reason_->setObjectName(QStringLiteral("reason"));
    reason_->setAccessibleName(strings.form.reason);
    fields->addRow(strings.form.reason, reason_);
    layout->addLayout(fields);

    auto *buttons = new QDialogButtonBox;
    auto *cancel = buttons->addButton(strings.cancel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined")); // the confirming button alone is filled
    send_ = buttons->addButton(strings.form.send, QDialogButtonBox::AcceptRole);
    send_->setObjectName(QStringLiteral("send"));
    send_->setDefault(true);
    layout->addWidget(buttons);

    QPointer<AskForm> self(this);
    // An index of -1 means that nothing is selected; the type chosen before is then kept.
    connect(typeBox_, &QComboBox::currentIndexChanged, this, [self](int index) {
        if (!self || index < 0)
            return;
        self->type_ = self->typeBox_->itemData(index).toString();
        self->refresh();
    });
    connect(dates_, &QPushButton::clicked, this, [self] {
        if (self)
            detach(self->pickDates(), "Picking the dates of a leave request");
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(send_, &QPushButton::clicked, this, [self] {
        if (self)
            detach(self->send(), "Sending a leave request");
    });
    // Sets the first state: the prompt on the date button, the half-day box hidden and Send
    // disabled until dates are chosen.
    refresh();
}

bool AskForm::oneDay() const
{
    return range_ && range_->first == range_->last;
}

// Hiding the half-day box does not untick it, which is why send() asks oneDay() again.
void AskForm::refresh()
{
    const auto &strings = leaveStrings().current();
    dates_->setText(range_ ? rangeText(*range_) : QString(strings.form.pickDates));
    half_->setVisible(oneDay());
    send_->setEnabled(!sending_ && type_ && range_);
}

QCoro::Task<void> AskForm::pickDates()
{
    QPointer<AskForm> self(this);
    auto &scope = ProviderScope::of(this);
    const auto clock = scope.read(leaveClockProvider);
    const auto picker = scope.read(datePickerProvider);
    // Read once, so that today and both limits of the picker come from the same moment.
    const std::int64_t now = clock->nowMs();
    // It opens on the days chosen, or on today before any are.
    const QDate today = localDay(now);
    auto picking = picker->pickDateRange(this, range_ ? range_ : DateRange{today, today}, localDay(now - weekBeforeMs),
                                         localDay(now + yearAfterMs));
    const std::optional<DateRange> picked = co_await picking;
    // Closing the picker without a choice leaves the earlier dates as they were.
    if (!self || !picked)
        co_return;
    self->range_ = picked;
    self->refresh();
}

QCoro::Task<void> AskForm::send()
{
    // Stops a second request while one is under way, and protects the dereferences of type_ and
    // range_ below.
    if (sending_ || !type_ || !range_)
        co_return;
    QPointer<AskForm> self(this);
    // Collected before the first suspension, so later edits in the form do not alter the request.
    // If half day was ticked for one day and the range then grew to three, half goes out as false.
    const Json arguments{
        {"type", type_->toStdString()},
        {"start", leaveDayText(range_->first).toStdString()},
        {"end", leaveDayText(range_->last).toStdString()},
        {"half", oneDay() && half_->isChecked()},
        {"reason", reason_->text().toStdString()},
    };
    sending_ = true;
    refresh();
    // A copy held by the coroutine, so the backend outlives the form if that is closed during the
    // call.
    const auto backend = backend_;
    bool sent = false;
    bool unreachable = false;
    try {
        auto guarded = guard(this, [backend, arguments]() -> QCoro::Task<void> {
            auto requesting = backend->command(QStringLiteral("leave.request"), arguments);
            co_await requesting;
        });
        sent = co_await guarded;
    } catch (const std::exception &) {
        // The Head could not be reached: the form stays as filled in, ready for another try.
        unreachable = true;
    }
    if (!self)
        co_return;
    // Reset whatever the outcome, otherwise Send would stay disabled after a failed try.
    self->sending_ = false;
    self->refresh();
    if (unreachable)
        showAppSnackBar(self, leaveStrings().current().unreachable);
    // Closes the form only when guard reported success; in the other cases it stays open with its
    // fields filled in.
    if (sent)
        self->accept();
}

// Returns at once, without waiting for an answer. The form deletes itself when closed, so a caller
// must not delete it afterwards or use the pointer beyond that point without a QPointer.
AskForm *openAskForm(QWidget *context, std::shared_ptr<LeaveBackend> backend, std::vector<LeaveType> types)
{
    auto *form = new AskForm(std::move(backend), std::move(types), context);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    form->open();
    return form;
}

} // namespace kuvra::leave
