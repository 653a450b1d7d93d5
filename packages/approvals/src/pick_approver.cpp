/*
 * Builds a dialog with one button per eligible approver and awaits it in a coroutine. A click
 * stores the person and accepts the dialog; the coroutine then copies the choice, schedules the
 * dialog's deletion and returns the person only for an accepted close.
 */
#include "pick_approver.h"

#include "approval_lookup.h"
#include "approval_strings.h"
#include "text_styles.h"

#include "core/dialogs/await_dialog.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra::approvals {
namespace {

class PickApprover final : public QDialog {
public:
    PickApprover(const ApprovalLookup &lookup, const QSet<QString> &leftOut, QWidget *parent)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("pickApprover"));
        const QString title = approvalStrings().request.delegateTo;
        setWindowTitle(title);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 16);
        auto *heading = new StyledText(title, styles::dialogTitle);
        heading->setObjectName(QStringLiteral("pickTitle"));
        layout->addWidget(heading);
        for (const auto &[person, certificate] : lookup.approvers) {
            // The test uses the certificate's person, not the map's key. If leftOut covers
            // everyone, only the title is shown.
            if (leftOut.contains(certificate.person))
                continue;
            const QString chosen = certificate.person;
            auto *option = new AppButton(
                certificate.name,
                [this, chosen] {
                    // Set before accept(), because the waiting coroutine reads picked_ once the
                    // dialog has ended.
                    picked_ = chosen;
                    accept();
                },
                AppButtonVariant::ghost);
            option->setObjectName(QStringLiteral("pickOption"));
            layout->addWidget(option);
        }
        setMinimumWidth(280);
    }

    const std::optional<QString> &picked() const { return picked_; }

private:
    std::optional<QString> picked_;
};

} // namespace

QCoro::Task<std::optional<QString>> pickApprover(
    QWidget *page, const ApprovalLookup &lookup, QSet<QString> leftOut)
{
    // The page is the dialog's parent, so destroying the page also destroys an open dialog; the
    // QPointer then turns null.
    QPointer<PickApprover> dialog = new PickApprover(lookup, leftOut, page);
    auto answered = awaitDialog(dialog);
    const int code = co_await answered;
    if (!dialog)
        co_return std::nullopt;
    // Copied because picked() refers into the dialog that is about to go.
    const std::optional<QString> picked = dialog->picked();
    dialog->deleteLater();
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return picked;
}

} // namespace kuvra::approvals
