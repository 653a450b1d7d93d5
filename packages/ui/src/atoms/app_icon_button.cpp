/*
 * Paints one icon-font glyph centred in a fixed square, with a rounded outline in the outline
 * variant and an overlay while highlighted. The glyph keeps its size whatever the square's
 * dimension, so a larger dimension only adds room around it.
 */
#include "app_icon_button.h"

#include "ui/atoms/control_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kuvra {
namespace {

constexpr double kIconSize = 18;

} // namespace

AppIconButton::AppIconButton(char16_t icon, std::function<void()> onTap, AppIconButtonVariant variant,
                             const QString &tooltip, QWidget *parent)
    : TapTarget(parent), icon_(icon), variant_(variant)
{
    if (!tooltip.isEmpty()) {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
    }
    // dimension_ already holds its in-class default here; passing it through setDimension applies
    // it as the fixed size.
    setDimension(dimension_);
    setOnTap(std::move(onTap));
}

void AppIconButton::setDimension(int dimension)
{
    dimension_ = dimension;
    setFixedSize(dimension, dimension);
}

void AppIconButton::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    const double radius = theme.metrics.radii.md;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (variant_ == AppIconButtonVariant::outline) {
        painter.setPen(QPen(theme.scheme.outlineVariant, 1));
        // No brush is set, and QPainter starts without one, so the inside stays transparent and
        // only the inset one-pixel line is drawn.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
    if (highlighted()) {
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        painter.fillPath(shape, overlayOf(theme.scheme.onSurface));
    }
    drawIcon(painter, box, icon_, theme.scheme.onSurface, kIconSize);
}

} // namespace kuvra
