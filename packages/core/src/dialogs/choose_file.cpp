/*
 * Builds a file dialog from the choice, awaits its end, and turns acceptance into the first
 * selected path.
 */
#include "choose_file.h"

#include "await_dialog.h"

#include <QFileDialog>
#include <QPointer>

namespace kuvra {

QCoro::Task<std::optional<QString>> chooseFile(QWidget *context, FileChoice choice)
{
    // The dialog is a child of context and can be deleted with it during the await; the QPointer
    // then reads as null.
    QPointer<QFileDialog> dialog = new QFileDialog(context);
    dialog->setAcceptMode(choice.toSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(choice.toSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!choice.nameFilter.isEmpty())
        dialog->setNameFilter(choice.nameFilter);
    if (!choice.suggestedName.isEmpty())
        dialog->selectFile(choice.suggestedName);
    QDialog *shown = dialog;
    auto waiting = awaitDialog(shown);
    const int result = co_await waiting;
    if (!dialog)
        co_return std::nullopt;
    // The selection is copied out while the dialog still exists.
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.constFirst();
}

} // namespace kuvra
