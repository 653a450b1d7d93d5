/*
 * Builds the claim dialog and runs its three waiting tasks: picking a day, picking a receipt and
 * sending. Edits and picks end in refresh, which rewrites the derived labels and enables the send
 * button when ready agrees. Sending uploads the receipt, if there is one, and then sends the claim
 * with the hash from the answer. The form can be deleted during any wait, so each task keeps what
 * it needs in locals and checks a QPointer before it touches the form again.
 */
#include "claim_form.h"

#include "claim_texts.h"
#include "expense_frame.h"
#include "expense_strings.h"

#include "core/i18n/language.h"
#include "core/providers/provider_scope.h"
#include "sync/detach.h"
#include "sync/json_read.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/pickers/date_picker.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/section/guard.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace kuvra::expense {
namespace {

using Json = nlohmann::json;

// How many days before today the date picker may go: on 10 June the earliest day is 10 March.
constexpr int daysBack = 92;

// Follows the app's language, not the system's locale: the tenth of June ends in "Jun 10" in
// English and "10 Jun" in Indonesian. The year is not shown.
QString dayText(QDate day)
{
    if (appLanguage() == Language::english)
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("ddd, MMM d"));
    return QLocale(QLocale::Indonesian, QLocale::Indonesia).toString(day, QStringLiteral("ddd, d MMM"));
}

// Shows every suggestion when the category field gets the focus, not only after typing.
class SuggestOnFocus final : public QObject {
public:
    SuggestOnFocus(QCompleter *completer, QObject *parent) : QObject(parent), completer_(completer) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event is only observed: the base class's answer lets it travel on, so the field
        // still gets its focus.
        if (event->type() == QEvent::FocusIn && completer_->model()->rowCount() > 0)
            completer_->complete();
        return QObject::eventFilter(watched, event);
    }

private:
    QCompleter *completer_;
};

} // namespace

ClaimForm::ClaimForm(std::shared_ptr<ExpenseBackend> backend, std::shared_ptr<ReceiptPicker> picker, QWidget *parent)
    : QDialog(parent), backend_(std::move(backend)), picker_(std::move(picker))
{
    const auto &strings = expenseStrings().current();
    setObjectName(QStringLiteral("claimForm"));
    setWindowTitle(strings.newClaim);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16); // the margin of the app's other dialogs
    // Named inside the form too: a window title is not shown where no window manager draws it.
    auto *title = new StyledText(strings.newClaim, [](const AppTheme &theme) {
        return theme.textTheme.titleLarge.withColor(theme.scheme.onSurface);
    }, this);
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    layout->addSpacing(8);
    auto *fields = new QFormLayout;

    amount_ = new QLineEdit;
    amount_->setObjectName(QStringLiteral("amount"));
    amount_->setAccessibleName(strings.form.amount);
    // Only a hint for on-screen keyboards; other characters can still be typed or pasted, and
    // parseAmount skips them.
    amount_->setInputMethodHints(Qt::ImhDigitsOnly);
    fields->addRow(strings.form.amount, amount_);
    amountText_ = new QLabel;
    amountText_->setObjectName(QStringLiteral("amountText"));
    amountText_->setTextFormat(Qt::PlainText);
    fields->addRow(QString(), amountText_);

    category_ = new QLineEdit;
    category_->setObjectName(QStringLiteral("category"));
    category_->setAccessibleName(strings.form.category);
    // An empty text matches every category, so the list starts out complete.
    categories_ = new QStringListModel(categorySuggestions(QString()), this);
    completer_ = new QCompleter(categories_, this);
    completer_->setObjectName(QStringLiteral("categorySuggestions"));
    // Drawn as the theme draws pop-up suggestions, on their own opaque background.
    completer_->popup()->setObjectName(QStringLiteral("suggestions"));
    // The model holds exactly the suggestions of the text typed so far.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    category_->setCompleter(completer_);
    category_->installEventFilter(new SuggestOnFocus(completer_, category_));
    fields->addRow(strings.form.category, category_);

    dayRow_ = new QPushButton;
    dayRow_->setObjectName(QStringLiteral("day"));
    dayRow_->setProperty("variant", QStringLiteral("outlined")); // a field's value, not an action
    fields->addRow(dayRow_);

    note_ = new QLineEdit;
    note_->setObjectName(QStringLiteral("note"));
    note_->setAccessibleName(strings.form.note);
    fields->addRow(strings.form.note, note_);

    // Without a picker receiptRow_ stays null, which is why later uses test it first.
    if (picker_) {
        receiptRow_ = new QPushButton;
        receiptRow_->setObjectName(QStringLiteral("receiptRow"));
        receiptRow_->setProperty("variant", QStringLiteral("outlined"));
        fields->addRow(receiptRow_);
    }
    layout->addLayout(fields);

    auto *buttons = new QDialogButtonBox;
    auto *cancel = buttons->addButton(strings.cancel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined")); // the confirming button alone is filled
    send_ = buttons->addButton(strings.form.send, QDialogButtonBox::AcceptRole);
    send_->setObjectName(QStringLiteral("send"));
    send_->setDefault(true);
    layout->addWidget(buttons);

    QPointer<ClaimForm> self(this);
    connect(amount_, &QLineEdit::textChanged, this, &ClaimForm::refresh);
    connect(category_, &QLineEdit::textChanged, this, [self](const QString &typed) {
        if (!self)
            return;
        self->categories_->setStringList(categorySuggestions(typed));
        self->refresh();
    });
    connect(dayRow_, &QPushButton::clicked, this, [self] {
        if (self)
            detach(self->pickDay(), "Picking the day of a claim");
    });
    if (receiptRow_)
        connect(receiptRow_, &QPushButton::clicked, this, [self] {
            if (self)
                detach(self->pickReceipt(), "Picking a receipt");
        });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(send_, &QPushButton::clicked, this, [self] {
        if (self)
            detach(self->send(), "Sending a claim");
    });

    // The scope is looked up from the parent when there is one. Without a scope above, the lookup
    // throws and no form is made.
    const auto clock = ProviderScope::of(parent ? parent : this).read(expenseClockProvider);
    day_ = QDateTime::fromMSecsSinceEpoch(clock->nowMs()).toLocalTime();
    // Must come last: refresh uses day_ and the label and button pointers, which have no value
    // until they are set above.
    refresh();
}

// An amount counts when parseAmount gives a value, and a category of blanks alone does not count.
// With whileSending the form's own running send is ignored, so send can check the fields again
// after the upload.
bool ClaimForm::ready(bool whileSending) const
{
    return (whileSending || !sending_) && parseAmount(amount_->text()) && !category_->text().trimmed().isEmpty();
}

std::int64_t ClaimForm::parseAmountOrZero() const
{
    // The 0 is not reached when a claim is built, because send checks ready just before it reads
    // the form.
    return parseAmount(amount_->text()).value_or(0);
}

// Recomputes everything shown from the fields, day_, receipt_ and sending_, so call it after
// changing any of them.
void ClaimForm::refresh()
{
    const auto &strings = expenseStrings().current();
    const auto amount = parseAmount(amount_->text());
    amountText_->setText(amount ? rupiah(*amount) : QString());
    dayRow_->setText(dayText(day_.date()));
    if (receiptRow_)
        receiptRow_->setText(receipt_ ? QStringLiteral("\u2713 ") + strings.form.receiptAttached
                                      : QStringLiteral("+ ") + strings.form.receiptPhoto);
    send_->setEnabled(ready());
}

QCoro::Task<void> ClaimForm::pickDay()
{
    QPointer<ClaimForm> self(this);
    // Both shared pointers are locals, so the clock and the picker outlive the form if it goes
    // during the wait.
    const auto clock = ProviderScope::of(this).read(expenseClockProvider);
    const auto picker = ProviderScope::of(this).read(datePickerProvider);
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock->nowMs()).toLocalTime().date();
    auto picking = picker->pickDate(this, day_.date(), today.addDays(-daysBack), today);
    const std::optional<QDate> picked = co_await picking;
    // Nothing picked leaves the day as it was. From here on the form is reached through self,
    // since this may be gone.
    if (!self || !picked)
        co_return;
    // Only the date changes; the time of day from the opening of the form is kept.
    self->day_ = QDateTime(*picked, self->day_.time());
    self->refresh();
}

QCoro::Task<void> ClaimForm::pickReceipt()
{
    if (!picker_)
        co_return;
    QPointer<ClaimForm> self(this);
    // A copy of its own keeps the picker alive while its task runs, even if the form and its
    // picker_ are destroyed.
    const auto picker = picker_;
    auto picking = (*picker)(this);
    std::optional<PickedReceipt> picked = co_await picking;
    if (!self || !picked)
        co_return;
    self->receipt_ = std::move(picked);
    self->refresh();
}

QCoro::Task<void> ClaimForm::send()
{
    // Also turns away a second press, since ready is false while sending_ is set.
    if (!ready())
        co_return;
    QPointer<ClaimForm> self(this);
    // Set before the first wait, so no other send can start in between.
    sending_ = true;
    refresh();
    const auto backend = backend_;
    // The receipt is fixed at the press: one picked while the upload runs is not part of this
    // claim.
    const std::optional<PickedReceipt> receipt = receipt_;
    // What the form holds now stands in for it when it is closed while the receipt goes up: the
    // claim is still sent, and its outcome shown nowhere.
    auto claimOf = [](const ClaimForm &form) {
        return Json{
            {"day", form.day_.date().toString(Qt::ISODate).left(10).toStdString()},
            {"amount", form.parseAmountOrZero()},
            {"category", form.category_->text().toStdString()},
            {"note", form.note_->text().toStdString()},
        };
    };
    // Suppose the amount is 50000 at the press. If it reads 60000 when the upload ends, 60000 is
    // sent; if the field is empty by then, ready(true) fails and this copy with 50000 is sent.
    const Json pressed = claimOf(*this);
    // The captures live in the lambda object and not in its coroutine, so action has to stay a
    // local of send until the wait is over.
    auto action = [self, backend, receipt, pressed, claimOf]() -> QCoro::Task<void> {
        std::optional<std::string> hash;
        if (receipt) {
            // JSON text cannot carry raw bytes, so the photo travels as base64.
            auto uploading = backend->call(QStringLiteral("files.put"),
                                           Json{{"mime", receipt->mime.toStdString()},
                                                {"data", receipt->bytes.toBase64().toStdString()}});
            const Json answer = co_await uploading;
            // An answer without a usable hash ends the action here, before any claim is sent.
            json::requireObject(answer, "The stored file");
            hash = json::requireString(answer, "hash");
        }
        // The form is read only now: what was typed while the receipt went up counts.
        Json claim = self && self->ready(true) ? claimOf(*self) : pressed;
        // The key is left out altogether when there is no receipt.
        if (hash)
            claim["receipt"] = *hash;
        auto claiming = backend->command(QStringLiteral("expense.claim"), claim);
        co_await claiming;
    };
    bool sent = false;
    QString trouble;
    try {
        auto guarded = guard(this, action);
        sent = co_await guarded;
    } catch (const TypeError &error) {
        // The Head kept the file but did not say under which name.
        trouble = QString::fromStdString(error.message());
    } catch (const std::exception &) {
        // Any other failure is shown as the Head being out of reach, in the language in force now.
        trouble = expenseStrings().current().unreachable;
    }
    // The form was closed in the meantime, so there is nothing left to update.
    if (!self)
        co_return;
    // Cleared before refresh, which would otherwise leave the send button disabled.
    self->sending_ = false;
    self->refresh();
    if (!trouble.isEmpty())
        showAppSnackBar(self, trouble);
    // Comes last because accepting closes the form, and one made by openClaimForm is deleted on
    // closing. When nothing was sent the form stays open with its entries.
    if (sent)
        self->accept();
}

// The context becomes the form's parent, and so the place where its provider scope is looked up.
ClaimForm *openClaimForm(QWidget *context, std::shared_ptr<ExpenseBackend> backend, std::shared_ptr<ReceiptPicker> picker)
{
    auto *form = new ClaimForm(std::move(backend), std::move(picker), context);
    // The returned pointer is good only until the dialog closes; a caller that keeps it longer
    // should hold a QPointer.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    form->open();
    return form;
}

} // namespace kuvra::expense
