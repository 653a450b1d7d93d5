/*
 * Builds a small dialog with a time field and two buttons, then suspends the coroutine until the
 * dialog finishes. The provider at the end hands it out behind the TimeOfDayPicker interface, so
 * callers depend on that alone.
 */
#include "time_of_day_picker.h"

#include "core/dialogs/await_dialog.h"
#include "core/i18n/core_strings.h"
#include "ui/atoms/app_button.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kuvra {
namespace {

class TimeDialog final : public TimeOfDayPicker {
public:
    QCoro::Task<std::optional<QTime>> pick(QWidget *context, QTime initial, QString help) override
    {
        const auto &texts = coreStrings().current().pickers;
        // Guarded, because the dialog is a child of the caller's window and can be destroyed with
        // it while the await below is pending.
        QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
        dialog->setObjectName(QStringLiteral("timeOfDayPicker"));
        dialog->setWindowTitle(help);
        auto *layout = new QVBoxLayout(dialog);
        auto *label = new QLabel(help, dialog);
        label->setObjectName(QStringLiteral("timeOfDayHelp"));
        layout->addWidget(label);
        // An invalid initial time starts the field at 00.00.
        auto *edit = new QTimeEdit(initial.isValid() ? initial : QTime(0, 0), dialog);
        edit->setObjectName(QStringLiteral("timeOfDayTime"));
        edit->setDisplayFormat(QStringLiteral("HH.mm"));
        layout->addWidget(edit);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QDialog *raw = dialog;
        auto *cancel = new AppButton(texts.cancel, [raw] { raw->reject(); }, AppButtonVariant::secondary,
                                     AppButtonSize::medium, dialog);
        cancel->setObjectName(QStringLiteral("timeOfDayCancel"));
        auto *choose = new AppButton(texts.choose, [raw] { raw->accept(); }, AppButtonVariant::primary,
                                     AppButtonSize::medium, dialog);
        choose->setObjectName(QStringLiteral("timeOfDayChoose"));
        buttons->addWidget(cancel);
        buttons->addWidget(choose);
        layout->addLayout(buttons);
        edit->setFocus();

        auto waiting = awaitDialog(dialog);
        const int result = co_await waiting;
        std::optional<QTime> chosen;
        // The field belongs to the dialog, so it is read only while the guard holds; a rejected
        // dialog, or one already destroyed, leaves chosen empty.
        if (dialog && result == QDialog::Accepted)
            chosen = edit->time();
        // Closing a QDialog only hides it by default, so without this each pick could leave one
        // behind for as long as its window lives.
        if (dialog)
            dialog->deleteLater();
        co_return chosen;
    }
};

} // namespace

const Provider<TimeOfDayPicker> timeOfDayPickerProvider(
    QStringLiteral("timeOfDayPickerProvider"), [](ProviderContainer &) { return std::make_shared<TimeDialog>(); });

} // namespace kuvra
