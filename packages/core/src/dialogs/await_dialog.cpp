/*
 * Turns a dialog's signals into a coroutine result by way of one Outcome in the coroutine's frame.
 */
#include "await_dialog.h"

#include "core/dialogs/outcome.h"

#include <QDialog>

namespace kuvra {

QCoro::Task<int> awaitDialog(QDialog *dialog)
{
    detail::Outcome<int> outcome;
    // Both connections come before open(), so no ending can be missed.
    QObject::connect(dialog, &QDialog::finished, &outcome.context, [&outcome](int code) { outcome.settle(code); });
    QObject::connect(dialog, &QObject::destroyed, &outcome.context, [&outcome] { outcome.settle(QDialog::Rejected); });
    dialog->open();
    co_await detail::OutcomeAwaiter<int>{&outcome};
    co_return *outcome.result;
}

} // namespace kuvra
