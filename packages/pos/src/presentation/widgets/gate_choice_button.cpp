/*
 * Draws a fixed-height outlined button by hand and measures it with the same fonts and paddings it
 * paints with. The constructor passes the label, the accessible name and the tap handler to
 * TapTarget; sizeHint, minimumSizeHint and paintEvent all take the icon's share from iconRoom, so
 * layout and painting agree. When space runs short the label is the part that gives way, while the
 * trailing text keeps its full width.
 */
#include "gate_choice_button.h"

#include "ui/atoms/control_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kuvra {
namespace {

constexpr int kHeight = 48;
constexpr double kPaddingH = 16;
constexpr double kIconPixels = 20;
constexpr double kGap = 10;

QFont labelFont(const AppTheme &theme) { return scaledTo(theme.textTheme.labelLarge, 14).withWeight(600).font(); }
QFont trailingFont(const AppTheme &theme) { return scaledTo(theme.textTheme.labelMedium, 12.5).withWeight(500).font(); }

} // namespace

GateChoiceButton::GateChoiceButton(Inputs inputs, QWidget *parent)
    : TapTarget(parent), glyph_(inputs.glyph), icon_(std::move(inputs.icon)), trailing_(std::move(inputs.trailing)),
      centred_(inputs.centred)
{
    setText(inputs.label);
    // Reads trailing_, as inputs.trailing has already been moved from in the initializer list. A
    // label "A" with trailing "B" is announced as "A, B".
    setAccessibleName(trailing_.isEmpty() ? inputs.label : inputs.label + QStringLiteral(", ") + trailing_);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setOnTap(std::move(inputs.onPressed));
}

QSize GateChoiceButton::sizeHint() const
{
    const AppTheme &theme = controlTheme(this);
    double width = 2 * kPaddingH + iconRoom() + QFontMetricsF(labelFont(theme)).horizontalAdvance(text());
    if (!trailing_.isEmpty())
        width += kGap + QFontMetricsF(trailingFont(theme)).horizontalAdvance(trailing_);
    // Rounded up, so that a fractional text width does not cost the label its last pixel and elide
    // it.
    return QSize(static_cast<int>(std::ceil(width)), kHeight);
}

// Leaves out both texts, so a layout may squeeze the button to 62 pixels with an icon (2 * 16 +
// 30) or 32 without.
QSize GateChoiceButton::minimumSizeHint() const { return QSize(static_cast<int>(2 * kPaddingH + iconRoom()), kHeight); }

double GateChoiceButton::iconRoom() const { return glyph_ || !icon_.isNull() ? kIconPixels + kGap : 0; }

void GateChoiceButton::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    const double radius = theme.metrics.radii.md;
    const QRectF box = QRectF(rect());
    QColor foreground = theme.scheme.onSurface;
    if (!isEnabled())
        foreground = theme.scheme.onSurfaceVariant;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, theme.scheme.surface);
    if (highlighted())
        painter.fillPath(shape, overlayOf(theme.scheme.onSurface));
    painter.setPen(QPen(theme.scheme.outlineVariant, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the whole 1-pixel stroke inside the widget; on the bare edge half
    // of it would be cut off.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    const QFont label = labelFont(theme);
    const QFont end = trailingFont(theme);
    const double trailingWidth = trailing_.isEmpty() ? 0 : QFontMetricsF(end).horizontalAdvance(trailing_);
    const double content = box.width() - 2 * kPaddingH;
    // At 300 wide with an icon and a trailing text of 60, content is 268 and the label gets 268 -
    // 30 - 70 = 168. The clamp stops a narrow button from giving a negative width.
    const double labelRoom = std::max(0.0, content - iconRoom() - (trailingWidth > 0 ? trailingWidth + kGap : 0));
    const QString shown = QFontMetricsF(label).elidedText(text(), Qt::ElideRight, labelRoom);
    const double labelWidth = QFontMetricsF(label).horizontalAdvance(shown);
    double x = kPaddingH;
    // Icon and label are centred as one group, using the elided width. At 300 wide with an icon
    // and a label of 100, x becomes 16 + (268 - 30 - 100) / 2 = 85.
    if (centred_)
        x += std::max(0.0, (content - iconRoom() - labelWidth) / 2);
    const QRectF iconBox(x, box.center().y() - kIconPixels / 2, kIconPixels, kIconPixels);
    if (glyph_)
        drawIcon(painter, iconBox, glyph_, foreground, kIconPixels);
    else if (!icon_.isNull())
        icon_.paint(&painter, iconBox.toAlignedRect());
    x += iconRoom();
    painter.setFont(label);
    painter.setPen(foreground);
    painter.drawText(QRectF(x, 0, labelWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (trailingWidth > 0) {
        painter.setFont(end);
        painter.setPen(theme.scheme.onSurfaceVariant);
        // The box is one pixel wider than the measured text to absorb rounding, and starts one
        // pixel earlier so that its right edge still lands on the padding.
        painter.drawText(QRectF(box.right() - kPaddingH - trailingWidth - 1, 0, trailingWidth + 1, box.height()),
                         Qt::AlignRight | Qt::AlignVCenter, trailing_);
    }
}

} // namespace kuvra
