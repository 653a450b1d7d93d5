/*
 * Paints the order-discount row from two pieces of state, the discount and the open flag, which
 * its owner sets through setDiscount and setOpen. The row does not change either of them on a tap;
 * it just runs the handler it was given. The wording is worked out by textOf when the discount
 * changes and kept as the button text, which paintEvent then elides to fit.
 */
#include "pos/presentation/widgets/order_discount_row.h"

#include "pos/domain/money.h"
#include "pos/presentation/pos_icons.h"
#include "pos_strings.h"

#include "ui/atoms/control_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace kuvra {
namespace {

constexpr int kHeight = 40;
constexpr double kIconPixels = 18;
constexpr double kTextPixels = 13.5;
constexpr double kRadius = 10;
constexpr double kPaddingH = 10;

QString textOf(const Discount &discount)
{
    const auto &texts = posStrings().current().cart;
    // A stored value of 0 reads as no discount whatever its type. Otherwise 10 as a percentage
    // gives "10%", and a fixed value is formatted by rupiah.
    if (discount.value <= 0)
        return texts.addDiscount;
    const QString value = discount.type == DiscountType::percent ? QString::number(discount.value) + QLatin1Char('%')
                                                                 : rupiah(discount.value);
    return texts.discountPrefix + value;
}

} // namespace

OrderDiscountRow::OrderDiscountRow(std::function<void()> onTap, QWidget *parent) : TapTarget(parent)
{
    setObjectName(QStringLiteral("order-discount"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Needed here because setDiscount returns early for a discount equal to the initial one, which
    // would leave the row without text.
    setText(textOf(discount_));
    setOnTap(std::move(onTap));
}

void OrderDiscountRow::setDiscount(const Discount &discount)
{
    if (discount == discount_)
        return;
    discount_ = discount;
    setText(textOf(discount_));
    update();
}

void OrderDiscountRow::setOpen(bool open)
{
    // Affects just the chevron, so a repaint is enough and the text stays.
    open_ = open;
    update();
}

// The vertical policy is Fixed, so 40 is the row's height; 200 is merely a preferred width, as the
// row expands sideways.
QSize OrderDiscountRow::sizeHint() const { return QSize(200, kHeight); }

void OrderDiscountRow::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // The highlight is filled first so that the icons and text are drawn on top of it.
    if (highlighted()) {
        QPainterPath shape;
        shape.addRoundedRect(box, kRadius, kRadius);
        painter.fillPath(shape, overlayOf(theme.scheme.onSurface));
    }
    const QColor accent = active() ? theme.tokens.success : theme.scheme.onSurfaceVariant;
    const QColor textColor = active() ? theme.tokens.success : theme.scheme.onSurface;
    drawIcon(painter, QRectF(kPaddingH, 0, kIconPixels, box.height()), pos_icons::tag, accent, kIconPixels);
    const TextStyle style = scaledTo(theme.textTheme.bodyMedium, kTextPixels).withWeight(600).withColor(textColor);
    painter.setFont(style.font());
    painter.setPen(textColor);
    const double textLeft = kPaddingH + kIconPixels + 8;
    // textLeft is 10 + 18 + 8 = 36, and the same 36 is kept free on the right for the chevron. At
    // 300 wide the text spans 36 to 264 and the chevron starts at 272.
    const QRectF textBox(textLeft, 0, box.width() - 2 * textLeft, box.height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(style.font()).elidedText(text(), Qt::ElideRight, textBox.width()));
    drawIcon(painter, QRectF(box.width() - kPaddingH - kIconPixels, 0, kIconPixels, box.height()),
             open_ ? pos_icons::chevronUp : pos_icons::chevronDown, theme.scheme.onSurfaceVariant, kIconPixels);
}

} // namespace kuvra
