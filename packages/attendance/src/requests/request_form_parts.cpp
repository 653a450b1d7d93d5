/*
 * Builds the parts the request forms share and runs the sending for them. A form first calls
 * requestFormLayout, passes the returned layout to the other builders, and keeps the returned text
 * and send button to update them itself. The send button starts without a handler, so it does
 * nothing until setSendable gives it one. sendRequest wraps the backend command in guard, tells
 * the form when it is busy, and closes it on success.
 */
#include "request_form_parts.h"

#include "attendance_strings.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/glyph.h"
#include "ui/atoms/styled_text.h"
#include "ui/section/guard.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kPadding = 24;
// With the padding on both sides, 400 - 2 * 24 = 352 pixels are left for the content.
constexpr int kWidth = 400;
constexpr int kIconSize = 22;
constexpr int kActionsGap = 20;
constexpr int kButtonGap = 10;

} // namespace

QVBoxLayout *requestFormLayout(QDialog *form, const QString &title)
{
    form->setFixedWidth(kWidth);
    // Constructing the layout with the form installs it as the form's layout, so this may run only
    // once per form.
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(0);
    auto *heading = new StyledText(title, [](const AppTheme &theme) {
        return theme.textTheme.titleLarge.withColor(theme.scheme.onSurface);
    }, form);
    heading->setObjectName(QStringLiteral("title"));
    layout->addWidget(heading);
    layout->addSpacing(requestFormGap);
    return layout;
}

StyledText *addChangeRow(QDialog *form, QVBoxLayout *layout, char16_t icon, std::function<void()> onChange)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(requestFormGap);
    auto *glyph = new Glyph(icon, kIconSize, [](const AppTheme &theme) { return theme.scheme.onSurfaceVariant; }, form);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    // The text starts empty; the caller fills it through the returned pointer whenever the choice
    // changes.
    auto *text = new StyledText(QString(), [](const AppTheme &theme) {
        return theme.textTheme.bodyLarge.withColor(theme.scheme.onSurface);
    }, form);
    text->setObjectName(QStringLiteral("chosen"));
    row->addWidget(text, 1, Qt::AlignVCenter);
    auto *change = new AppButton(attendanceStrings().current().requests.change, std::move(onChange),
                                 AppButtonVariant::ghost, AppButtonSize::small, form);
    change->setObjectName(QStringLiteral("change"));
    row->addWidget(change, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    return text;
}

AppButton *addRequestActions(QDialog *form, QVBoxLayout *layout)
{
    const auto &words = attendanceStrings().current();
    layout->addSpacing(kActionsGap);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(kButtonGap);
    actions->addStretch();
    // Cancel keeps working while a request is being sent, which is why sendRequest checks the form
    // again after its await.
    auto *cancel = new AppButton(words.cancel, [form] { form->reject(); }, AppButtonVariant::ghost,
                                 AppButtonSize::medium, form);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *send = new AppButton(words.requests.send, {}, AppButtonVariant::primary, AppButtonSize::medium, form);
    send->setObjectName(QStringLiteral("send"));
    actions->addWidget(cancel);
    actions->addWidget(send);
    layout->addLayout(actions);
    return send;
}

void setSendable(AppButton *button, bool ready, std::function<void()> send)
{
    // Replaces the handler on each call; an empty function takes the earlier one away, so a form
    // that is no longer ready cannot send through an old handler.
    button->setOnPressed(ready ? std::move(send) : std::function<void()>());
}

QCoro::Task<void> sendRequest(QDialog *form, std::shared_ptr<AttendanceBackend> backend, nlohmann::json request,
                              std::function<void(bool sending)> setSending)
{
    // The form can be deleted during the await, so it is reached only through this pointer
    // afterwards. backend and request are taken by value, so they last as long as the coroutine,
    // whatever happens to the form.
    QPointer<QDialog> self(form);
    setSending(true);
    bool sent = false;
    std::exception_ptr failure;
    try {
        auto guarded = guard(form, [backend, request]() -> QCoro::Task<void> {
            auto requesting = backend->command(QStringLiteral("attendance.request"), request);
            co_await requesting;
        });
        sent = co_await guarded;
    } catch (...) {
        // The exception is held back so that the busy state is cleared first; otherwise the form
        // would stay unable to send after a failure.
        failure = std::current_exception();
    }
    // setSending points into the form, so it must not be called once the form is gone.
    if (self) {
        setSending(false);
        // A form cancelled in the meantime is hidden but may still exist; accepting it then would
        // finish it a second time with the opposite result. When sent is false, the form stays
        // open with its input.
        if (sent && self->isVisible())
            self->accept();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kuvra
