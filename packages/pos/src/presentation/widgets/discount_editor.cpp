/*
 * Builds the two forms of the discount editor over one shared core: a kind switch and an amount
 * field, which current() turns into a Discount. In the inline form a change of either runs
 * emitCurrent, which calls onChanged_ straight away. In the sheet form emitCurrent does nothing,
 * and the result leaves through closeAppBottomSheet when a button is pressed. The amount is held
 * in the text field alone, so kind_ and that text are the whole state.
 */
#include "pos/presentation/widgets/discount_editor.h"

#include "pos/domain/money.h"
#include "pos/presentation/pos_icons.h"
#include "pos_strings.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/molecules/app_segmented.h"
#include "ui/organisms/app_bottom_sheet.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>

namespace kuvra {
namespace {

constexpr int kTypeWidth = 120;
constexpr int kGap = 8;
constexpr int kClearButton = 36;
// Typed std::int64_t because std::min in current() needs both arguments to be of the same type.
constexpr std::int64_t kMostPercent = 100;

} // namespace

DiscountEditor::DiscountEditor(const Discount &initial, bool isInline, std::function<void(const Discount &)> onChanged,
                               QWidget *parent)
    : QWidget(parent), kind_(initial.type), inline_(isInline), onChanged_(std::move(onChanged))
{
    const auto &texts = posStrings().current().cart;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(kGap);
    column->addLayout(row);

    // kind_ has to change before emitCurrent, since current() reads it. The typed amount stays, so
    // 150 counts as 100 under percent and as 150 again after switching to fixed.
    type_ = new AppSegmented({texts.percent, texts.fixed}, kind_ == DiscountType::percent ? 0 : 1, [this](int index) {
        kind_ = index == 0 ? DiscountType::percent : DiscountType::fixed;
        type_->setSelected(index);
        emitCurrent();
    }, this);
    type_->setObjectName(QStringLiteral("discount-type"));
    type_->setFixedWidth(kTypeWidth);
    row->addWidget(type_, 0, Qt::AlignVCenter);

    amount_ = new QLineEdit(this);
    amount_->setObjectName(QStringLiteral("discount-value"));
    amount_->setPlaceholderText(texts.amountHint);
    amount_->setAccessibleName(texts.amountHint);
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amount_->setFont(controlTheme(this).textTheme.bodyMedium.font());
    // Filled in before textChanged is connected, so opening the editor reports no change. A value
    // of 0 leaves the field empty and the placeholder showing.
    if (initial.value >= 1)
        amount_->setText(QString::number(initial.value));
    // Every change of the text is the user's (typed, pasted or set through the accessibility
    // interface) but the clear button's, which hands over no discount itself.
    connect(amount_, &QLineEdit::textChanged, this, [this] {
        refreshClear();
        if (!clearing_)
            emitCurrent();
    });
    row->addWidget(amount_, 1);

    if (inline_) {
        clear_ = new AppIconButton(pos_icons::close, [this] {
            {
                // Without the flag, clear() would report through textChanged first and onChanged_
                // would run twice for one press. The inner block ends the flag before the callback
                // runs.
                const QScopedValueRollback<bool> clearing(clearing_, true);
                amount_->clear();
            }
            refreshClear();
            if (onChanged_)
                onChanged_(Discount::none());
        }, AppIconButtonVariant::ghost, texts.clearDiscount, this);
        clear_->setObjectName(QStringLiteral("discount-clear"));
        clear_->setDimension(kClearButton);
        row->addWidget(clear_, 0, Qt::AlignVCenter);
        refreshClear();
        // The inline form ends here, without the sheet's buttons. In the sheet clear_ stays null,
        // which is why refreshClear tests it.
        return;
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kGap);
    const auto removeDiscount = [this] { closeAppBottomSheet(this, QVariant::fromValue(Discount::none())); };
    auto *remove =
        new AppButton(texts.removeDiscount, removeDiscount, AppButtonVariant::secondary, AppButtonSize::medium, this);
    remove->setObjectName(QStringLiteral("discount-remove"));
    remove->setExpand(true);
    // current() is read at the press, not when the button is built, so the sheet closes with the
    // latest kind and amount.
    const auto applyDiscount = [this] { closeAppBottomSheet(this, QVariant::fromValue(current())); };
    auto *apply =
        new AppButton(texts.applyDiscount, applyDiscount, AppButtonVariant::primary, AppButtonSize::medium, this);
    apply->setObjectName(QStringLiteral("discount-apply"));
    apply->setExpand(true);
    buttons->addWidget(remove, 1);
    buttons->addWidget(apply, 1);
    column->addLayout(buttons);
}

Discount DiscountEditor::current() const
{
    Money value = parseRupiah(amount_->text());
    if (kind_ == DiscountType::percent)
        value = std::min(value, kMostPercent);
    return Discount{.type = kind_, .value = value};
}

void DiscountEditor::emitCurrent()
{
    if (inline_ && onChanged_)
        onChanged_(current());
}

void DiscountEditor::refreshClear()
{
    if (clear_)
        clear_->setVisible(!amount_->text().isEmpty());
}

} // namespace kuvra
