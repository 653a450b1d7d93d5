/*
 * Puts a single question to the user and hands the answer back to a coroutine. ask() builds the
 * dialog as a child of page, awaits its result code and only then reads the field; submitting the
 * field and pressing the send button both end in accept(), so they give the same answer. The
 * dialog can die together with page during the wait, so it is reached through a QPointer.
 */
#include "ask_dialog.h"

#include "approval_strings.h"
#include "text_styles.h"

#include "core/dialogs/await_dialog.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra::approvals {
namespace {

class AskDialog final : public QDialog {
public:
    AskDialog(const QString &title, const QString &label, QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("askDialog"));
        setWindowTitle(title);
        const auto &s = approvalStrings().request;
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 16);
        layout->setSpacing(16);
        auto *heading = new StyledText(title, styles::dialogTitle);
        heading->setObjectName(QStringLiteral("askTitle"));
        layout->addWidget(heading);

        AppField::Options options;
        options.autofocus = true;
        options.onSubmitted = [this](const QString &) { accept(); };
        field_ = new AppField(label, options);
        field_->setObjectName(QStringLiteral("askField"));
        layout->addWidget(field_);

        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *close = new AppButton(
            s.close, [this] { reject(); }, AppButtonVariant::ghost);
        close->setObjectName(QStringLiteral("askClose"));
        auto *send = new AppButton(s.send, [this] { accept(); });
        send->setObjectName(QStringLiteral("askSend"));
        buttons->addWidget(close);
        buttons->addWidget(send);
        layout->addLayout(buttons);
        setMinimumWidth(360);
    }

    QString text() const { return field_->text().trimmed(); }

private:
    AppField *field_;
};

} // namespace

QCoro::Task<std::optional<QString>> ask(QWidget *page, QString title, QString label)
{
    QPointer<AskDialog> dialog = new AskDialog(title, label, page);
    auto answered = awaitDialog(dialog);
    const int code = co_await answered;
    // Destroying page destroys its child dialog and clears this pointer, so the check must come
    // before the text is read.
    if (!dialog)
        co_return std::nullopt;
    // The text is copied out before the dialog is given up, and deleteLater() comes ahead of the
    // code check so that a rejected dialog is freed too.
    const QString text = dialog->text();
    dialog->deleteLater();
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return text;
}

} // namespace kuvra::approvals
