/*
 * Answers each pick with a dialog of its own and a coroutine that waits for it. Every pick builds
 * a PickerDialog over the context's window, puts its input widgets in, awaits the result and reads
 * the widgets only if the dialog was accepted and still exists. The window can destroy the dialog
 * during the wait, which is why it is held in a QPointer. context is used before the wait and not
 * after it.
 */
#include "date_picker.h"

#include "core/dialogs/await_dialog.h"
#include "core/i18n/core_strings.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kuvra {
namespace {

// For 10 to 20 June, 5 June gives the 10th and 25 June the 20th; an invalid day gives first.
QDate within(QDate day, QDate first, QDate last)
{
    if (!day.isValid() || day < first)
        return first;
    return day > last ? last : day;
}

// A dialog with the pickers' two buttons under content.
class PickerDialog final : public QDialog {
public:
    explicit PickerDialog(QWidget *parent) : QDialog(parent ? parent->window() : nullptr)
    {
        setObjectName(QStringLiteral("pickerDialog"));
        layout_ = new QVBoxLayout(this);
        buttons_ = new QDialogButtonBox;
        const auto &strings = coreStrings().current().pickers;
        auto *choose = buttons_->addButton(strings.choose, QDialogButtonBox::AcceptRole);
        choose->setObjectName(QStringLiteral("pickerChoose"));
        auto *cancel = buttons_->addButton(strings.cancel, QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("pickerCancel"));
        cancel->setProperty("variant", QStringLiteral("outlined")); // the confirming button alone is filled
        connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

    // To be called once, before the dialog is shown: the buttons have no parent until the layout
    // takes them here, and they are added second to sit under the content.
    void setContent(QWidget *content)
    {
        layout_->addWidget(content);
        layout_->addWidget(buttons_);
    }

private:
    QVBoxLayout *layout_;
    QDialogButtonBox *buttons_;
};

// The calendar is returned without a parent, for the caller to put in a layout; its weekend colour
// is therefore taken from themed rather than from its own palette.
QCalendarWidget *calendar(QWidget *themed, QDate selected, QDate first, QDate last, const char *name)
{
    auto *widget = new QCalendarWidget;
    widget->setObjectName(QString::fromLatin1(name));
    // Weekends in the theme's red (its palette's link colour, which reads on its surfaces), not
    // the toolkit's pure red.
    QTextCharFormat weekend = widget->weekdayTextFormat(Qt::Saturday);
    weekend.setForeground(themed->palette().color(QPalette::Link));
    widget->setWeekdayTextFormat(Qt::Saturday, weekend);
    widget->setWeekdayTextFormat(Qt::Sunday, weekend);
    widget->setDateRange(first, last);
    widget->setSelectedDate(within(selected, first, last));
    return widget;
}

// Holds no state: what belongs to a pick lives in its coroutine, so one instance can serve
// several.
class DialogPicker final : public DatePicker {
public:
    QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last) override
    {
        QPointer<PickerDialog> dialog = new PickerDialog(context);
        auto *days = calendar(dialog, initial, first, last, "pickerCalendar");
        dialog->setContent(days);
        // A double click or Return on a day accepts the dialog without the choose button.
        QObject::connect(days, &QCalendarWidget::activated, dialog.data(), &QDialog::accept);
        auto waiting = awaitDialog(dialog);
        const int result = co_await waiting;
        std::optional<QDate> chosen;
        // The dialog test guards the read: days is its child and is gone when it is.
        if (dialog && result == QDialog::Accepted)
            chosen = days->selectedDate();
        // Deletion is left to the event loop, so any code of the dialog still on the stack when
        // the coroutine resumes can finish.
        if (dialog)
            dialog->deleteLater();
        co_return chosen;
    }

    QCoro::Task<std::optional<DateRange>> pickDateRange(
        QWidget *context, std::optional<DateRange> initial, QDate first, QDate last) override
    {
        QPointer<PickerDialog> dialog = new PickerDialog(context);
        auto *pair = new QWidget;
        auto *row = new QHBoxLayout(pair);
        // Without an initial span both calendars start on first, a span of one day.
        auto *from = calendar(dialog, initial ? initial->first : first, first, last, "pickerFrom");
        auto *to = calendar(dialog, initial ? initial->last : first, first, last, "pickerTo");
        row->addWidget(from);
        row->addWidget(to);
        dialog->setContent(pair);
        // The end never goes before the start.
        QObject::connect(from, &QCalendarWidget::selectionChanged, to, [from, to, last] {
            // Narrowing the range also moves a selected day that falls outside it: with the end on
            // the 12th, a start moved from the 10th to the 15th takes the end to the 15th. An
            // earlier start leaves the end where it was.
            to->setDateRange(from->selectedDate(), last);
        });
        // The connection runs only on a change, so the starting selection needs the same limit set
        // once by hand.
        to->setDateRange(from->selectedDate(), last);
        auto waiting = awaitDialog(dialog);
        const int result = co_await waiting;
        std::optional<DateRange> chosen;
        if (dialog && result == QDialog::Accepted)
            chosen = DateRange{from->selectedDate(), to->selectedDate()};
        if (dialog)
            dialog->deleteLater();
        co_return chosen;
    }

    QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial) override
    {
        QPointer<PickerDialog> dialog = new PickerDialog(context);
        // An invalid initial time opens the editor at 09:00.
        auto *edit = new QTimeEdit(initial.isValid() ? initial : QTime(9, 0));
        edit->setObjectName(QStringLiteral("pickerTime"));
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        dialog->setContent(edit);
        auto waiting = awaitDialog(dialog);
        const int result = co_await waiting;
        std::optional<QTime> chosen;
        if (dialog && result == QDialog::Accepted)
            chosen = edit->time();
        if (dialog)
            dialog->deleteLater();
        co_return chosen;
    }
};

} // namespace

const Provider<DatePicker> datePickerProvider(
    QStringLiteral("datePickerProvider"), [](ProviderContainer &) { return std::make_shared<DialogPicker>(); });

} // namespace kuvra
