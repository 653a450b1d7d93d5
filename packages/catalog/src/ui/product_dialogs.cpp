/*
 * Builds the product form and the stock form, and turns what is typed into a product draft or a
 * signed change of stock. Each show function makes a shared optional, hands it to its dialog and
 * awaits the modal. The dialog's save() checks the fields, fills that optional and then closes,
 * while Cancel closes without touching it, so an empty result means nothing is to be saved. Bad
 * input leaves the dialog open with an error on the field. Nothing is written to a repository
 * here; that is left to whoever awaits the result.
 */
#include "product_dialogs.h"

#include "catalog_strings.h"

#include "pos/domain/money.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/organisms/app_modal.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kMaxWidth = 460;

StyledText *dialogTitle(const QString &text, QWidget *parent)
{
    auto *title = new StyledText(text, [](const AppTheme &theme) {
        return theme.textTheme.titleLarge.withWeight(700).withColor(theme.scheme.onSurface);
    }, parent);
    title->setObjectName(QStringLiteral("dialog-title"));
    return title;
}

AppField *field(const QString &label, const QString &name, AppField::Options options, QWidget *parent)
{
    auto *made = new AppField(label, std::move(options), parent);
    made->setObjectName(name);
    return made;
}

// Limits typing to the digits 0 to 9. The pattern also accepts empty text and sets no limit on
// length, so a reader of the field must still handle blank and overflowing input. The line edit
// does not take ownership of a validator, so the validator is made its child to be deleted with
// it.
void digitsOnly(AppField *field)
{
    field->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field->lineEdit()));
}

// The buttons belong to the dialog, but the returned row has no parent yet: the caller must add it
// to a layout, which then owns it.
QHBoxLayout *buttonRow(QWidget *dialog, const QString &cancel, const QString &save, std::function<void()> onCancel,
                       std::function<void()> onSave)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancelButton = new AppButton(cancel, std::move(onCancel), AppButtonVariant::ghost, AppButtonSize::medium, dialog);
    cancelButton->setObjectName(QStringLiteral("dialog-cancel"));
    row->addWidget(cancelButton);
    auto *saveButton = new AppButton(save, std::move(onSave), AppButtonVariant::primary, AppButtonSize::medium, dialog);
    saveButton->setObjectName(QStringLiteral("dialog-save"));
    row->addWidget(saveButton);
    return row;
}

QVBoxLayout *dialogLayout(QWidget *dialog)
{
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);
    return layout;
}

// The whole trimmed text as a non-negative integer.
std::optional<std::int64_t> wholeNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    // toLongLong accepts a leading sign, so signs are refused here: " 12 " gives 12, while "+12"
    // and "-12" give none. Blank text and numbers too large for 64 bits clear ok and also give
    // none.
    if (!ok || trimmed.startsWith(u'+') || trimmed.startsWith(u'-'))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> blankToNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

ProductDialog::ProductDialog(std::optional<AdminProduct> product, AdminBranch branch, Result result, QWidget *parent)
    : QWidget(parent), product_(std::move(product)), branch_(std::move(branch)), result_(std::move(result))
{
    const auto &t = catalogStrings().current().product;
    setObjectName(QStringLiteral("product-dialog"));
    auto *layout = dialogLayout(this);
    // The parameters have been moved from by now, so the rest of the constructor must read
    // product_ and branch_.
    layout->addWidget(dialogTitle(product_ ? t.editTitle : t.newTitle, this));
    name_ = field(t.name, QStringLiteral("product-name"), {}, this);
    price_ = field(t.price, QStringLiteral("product-price"), {.keyboardType = Qt::ImhFormattedNumbersOnly}, this);
    barcode_ = field(t.barcode, QStringLiteral("product-barcode"), {}, this);
    sku_ = field(t.sku, QStringLiteral("product-sku"), {}, this);
    category_ = field(t.category, QStringLiteral("product-category"), {}, this);
    unit_ = field(t.unit, QStringLiteral("product-unit"), {}, this);
    for (AppField *each : {name_, price_, barcode_, sku_, category_, unit_})
        layout->addWidget(each);
    if (product_) {
        name_->setText(product_->name);
        // The price is shown with its prefix and grouped digits; save() reads the same form back
        // through parseRupiah.
        price_->setText(catalogStrings().current().products.pricePrefix + groupThousands(product_->price));
        barcode_->setText(product_->barcode.value_or(QString()));
        sku_->setText(product_->sku.value_or(QString()));
        category_->setText(product_->category.value_or(QString()));
        unit_->setText(product_->unit.value_or(QString()));
    } else {
        // A new product starts with the bare prefix, which save() treats as a missing price.
        price_->setText(catalogStrings().current().products.pricePrefix);
        // Opening stock is asked for only when adding, and for this one branch. When editing,
        // opening_ stays null, so save() must check it before use.
        opening_ = field(t.openingStock.arg(branch_.name), QStringLiteral("product-opening"),
                         {.keyboardType = Qt::ImhDigitsOnly}, this);
        digitsOnly(opening_);
        layout->addWidget(opening_);
    }
    layout->addLayout(buttonRow(this, t.cancel, t.save, [this] { closeAppModal(this, false); }, [this] { save(); }));
}

void ProductDialog::save()
{
    const auto &t = catalogStrings().current().product;
    const QString prefix = catalogStrings().current().products.pricePrefix;
    QString priceText = price_->text().trimmed();
    const bool nameMissing = name_->text().trimmed().isEmpty();
    // The field text is already trimmed, so the prefix is trimmed too before comparing. With a
    // prefix of "Rp ", an untouched field reads "Rp" and would otherwise not match.
    const bool priceMissing = priceText.isEmpty() || priceText == prefix.trimmed();
    // Both errors are set before the early return, so two missing fields are marked at once and a
    // field filled since the last try loses its error.
    name_->setErrorText(nameMissing ? QString(t.required) : QString());
    price_->setErrorText(priceMissing ? QString(t.required) : QString());
    if (nameMissing || priceMissing)
        return;
    ProductDraft draft;
    // No id marks the draft as a new product; an existing id makes it a change to that product.
    draft.id = product_ ? std::optional<QString>(product_->id) : std::nullopt;
    draft.name = name_->text().trimmed();
    draft.price = parseRupiah(priceText);
    // Blank optional fields become none, so clearing the barcode of an existing product gives a
    // draft without a barcode, not one with an empty string.
    draft.sku = blankToNone(sku_->text());
    draft.barcode = blankToNone(barcode_->text());
    draft.category = blankToNone(category_->text());
    draft.unit = blankToNone(unit_->text());
    if (!product_ && opening_) {
        // Leaving the opening stock blank counts as 0, and 0 leaves draft.opening unset.
        const std::int64_t opening = wholeNumber(opening_->text()).value_or(0);
        if (opening > 0)
            draft.opening = OpeningStock{branch_.id, opening};
    }
    *result_ = std::move(draft);
    // The result must be filled before closing, because the awaiting show function reads it once
    // the modal ends.
    closeAppModal(this, true);
}

// Takes the branch's stock figure once, when the dialog is made. That figure is both the one
// displayed and the one a count is compared with, so the change matches what the user saw.
StockDialog::StockDialog(const AdminProduct &product, const AdminBranch &branch, bool receive, Result result,
                         QWidget *parent)
    : QWidget(parent), current_(product.stockIn(branch.id)), receive_(receive), result_(std::move(result))
{
    const auto &t = catalogStrings().current().stock;
    setObjectName(QStringLiteral("stock-dialog"));
    auto *layout = dialogLayout(this);
    layout->addWidget(dialogTitle((receive ? t.receiveTitle : t.countTitle).arg(product.name), this));
    auto *current = new StyledText(t.current.arg(branch.name, QString::number(current_)), [](const AppTheme &theme) {
        return theme.textTheme.bodyMedium.withColor(theme.scheme.onSurfaceVariant);
    }, this);
    current->setObjectName(QStringLiteral("stock-current"));
    layout->addWidget(current);
    // Submitting the field runs the same save() as the button, so both ways go through the same
    // checks.
    quantity_ = field(receive ? t.received : t.counted, QStringLiteral("stock-quantity"),
                      {.keyboardType = Qt::ImhDigitsOnly, .autofocus = true, .onSubmitted = [this](const QString &) { save(); }},
                      this);
    digitsOnly(quantity_);
    layout->addWidget(quantity_);
    layout->addLayout(buttonRow(this, t.cancel, t.save, [this] { closeAppModal(this, false); }, [this] { save(); }));
}

void StockDialog::save()
{
    const auto &t = catalogStrings().current().stock;
    // The digit validator lets blank and overlong text through, so the number can still be none
    // here.
    const std::optional<std::int64_t> number = wholeNumber(quantity_->text());
    if (!number) {
        quantity_->setErrorText(t.notANumber);
        return;
    }
    // Receiving 0 is refused because it would move nothing, while a count of 0 is valid: the shelf
    // is empty.
    if (receive_ && *number < 1) {
        quantity_->setErrorText(t.notPositive);
        return;
    }
    // Receiving yields the typed number itself, counting yields its difference from current_. With
    // 12 in stock, receiving 9 gives 9, counting 9 gives -3 and counting 12 gives 0.
    quantity_->setErrorText(QString());
    *result_ = receive_ ? *number : *number - current_;
    closeAppModal(this, true);
}

QCoro::Task<std::optional<ProductDraft>> showProductDialog(QWidget *context, std::optional<AdminProduct> product,
                                                           AdminBranch branch)
{
    // Shared by this coroutine and the dialog, so the result can still be read after the modal
    // ends, whether or not the dialog still exists.
    auto result = std::make_shared<std::optional<ProductDraft>>();
    auto *dialog = new ProductDialog(std::move(product), std::move(branch), result);
    co_await showAppModal(context, dialog, kMaxWidth);
    co_return *result;
}

QCoro::Task<std::optional<std::int64_t>> showStockDialog(QWidget *context, AdminProduct product, AdminBranch branch,
                                                         bool receive)
{
    auto result = std::make_shared<std::optional<std::int64_t>>();
    // The dialog takes the product and branch by reference and keeps only the stock number from
    // them. Both are by-value parameters, so they live in the coroutine's frame.
    auto *dialog = new StockDialog(product, branch, receive, result);
    co_await showAppModal(context, dialog, kMaxWidth);
    co_return *result;
}

} // namespace kuvra
