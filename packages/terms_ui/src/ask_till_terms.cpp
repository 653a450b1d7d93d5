/*
 * Puts the terms page in a dialog over the app's window and turns the person's choice into a yes
 * or no. The page's accept action stores the acceptance first and only then closes the dialog, so
 * a dialog result of Accepted means the write succeeded. Window, dialog and page may vanish during
 * any wait, which is why the dialog is held through a QPointer and checked after each one.
 */
#include "terms_ui/ask_till_terms.h"

#include "terms_ui/terms_page.h"
#include "terms_ui/terms_ui_strings.h"

#include "terms/till_terms.h"

#include "core/dialogs/await_dialog.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

// A function with parameters by value and not a coroutine lambda: the coroutine keeps its own
// copies, even when the page that holds the callback is deleted during the write.
QCoro::Task<void> acceptThenClose(TillTerms *terms, QString personId, TermsLanguage language,
                                  QPointer<QDialog> dialog)
{
    // If this throws, the dialog is not closed and the error goes on to the page.
    co_await terms->accept(personId, language);
    if (dialog)
        dialog->done(QDialog::Accepted);
}

} // namespace

QCoro::Task<bool> askTillTerms(QWidget *context, TillTerms &terms, std::optional<QString> personId,
                               std::optional<QString> intro)
{
    if (!personId || !terms.needs(*personId))
        co_return true;
    if (!context)
        co_return false;

    // The page covers the app's window, not a dialog the question comes from (the kiosk's PIN).
    QWidget *window = context->window();
    // Climbs through nested dialogs and stops at the first window that is no dialog, or at a
    // dialog without a parent.
    while (qobject_cast<QDialog *>(window) && window->parentWidget())
        window = window->parentWidget()->window();
    // The window owns the dialog, so closing the window answers false.
    QPointer<QDialog> dialog(new QDialog(window));
    dialog->setObjectName(QStringLiteral("terms-dialog"));
    dialog->setWindowTitle(termsUiStrings().current().title);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    TillTerms *termsOf = &terms;
    const QString person = *personId;
    auto *page = new TermsPage(
        intro.value_or(termsUiStrings().current().tillIntro), {personTerms()}, companyTerms(),
        [termsOf, person, dialog](TermsLanguage language) { return acceptThenClose(termsOf, person, language, dialog); },
        [dialog] {
            if (dialog)
                dialog->done(QDialog::Rejected);
        });
    layout->addWidget(page);
    dialog->setGeometry(window->geometry());

    const int result = co_await awaitDialog(dialog.data());
    // Null when the window took the dialog with it. Otherwise deletion waits for the event loop,
    // so that page code still running can finish first.
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace kuvra
