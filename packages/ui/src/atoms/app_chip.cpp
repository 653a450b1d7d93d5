/*
 * Paints a pill that is filled when selected and outlined otherwise, sized to its label. The
 * selection lives in selected_, which drives colours and font weight, and setSelected copies it
 * into the button's checked state so the two agree. sizeHint and paintEvent take their text style
 * from the same helper, so the label is measured in the font it is drawn in.
 */
#include "app_chip.h"

#include "ui/atoms/control_theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kuvra {
namespace {

constexpr double kPaddingH = 14;
constexpr double kPaddingV = 7;
constexpr double kLabelPixels = 12.5;

TextStyle labelStyleOf(const QWidget *chip, bool selected)
{
    const TextStyle body = controlTheme(chip).textTheme.bodyMedium;
    return scaledTo(body, kLabelPixels).withWeight(selected ? 600 : 500);
}

} // namespace

AppChip::AppChip(const QString &label, bool selected, std::function<void()> onTap, QWidget *parent)
    : TapTarget(parent), selected_(selected)
{
    setText(label);
    // QAbstractButton ignores setChecked while it is not checkable, so this comes first.
    setCheckable(true);
    setChecked(selected);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setOnTap(std::move(onTap));
}

void AppChip::setSelected(bool selected)
{
    selected_ = selected;
    setChecked(selected);
    // A selected label is drawn at weight 600 instead of 500, so its width, and with it the size
    // hint, can change.
    updateGeometry();
    update();
}

QColor AppChip::background() const
{
    const ColorScheme &s = controlTheme(this).scheme;
    return selected_ ? s.onSurface : s.surface;
}

QColor AppChip::labelColor() const
{
    const ColorScheme &s = controlTheme(this).scheme;
    return selected_ ? s.surface : s.onSurfaceVariant;
}

QSize AppChip::sizeHint() const
{
    const TextStyle style = labelStyleOf(this, selected_);
    const double width = QFontMetricsF(style.font()).horizontalAdvance(text());
    // A label 50.2 wide with a line height of 18 gives 78.2 by 32, rounded up to 79 by 32.
    return QSize(static_cast<int>(std::ceil(width + 2 * kPaddingH)),
                 static_cast<int>(std::ceil(style.lineHeight + 2 * kPaddingV)));
}

void AppChip::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // Half the height as radius makes both ends full semicircles at any height.
    const double radius = box.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(box, radius, radius);
    if (!selected_) {
        painter.setPen(QPen(theme.scheme.outlineVariant, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
    // The overlay goes under the label, so the text keeps its full colour while highlighted.
    if (highlighted()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(overlayOf(labelColor()));
        painter.drawRoundedRect(box, radius, radius);
    }
    const TextStyle style = labelStyleOf(this, selected_);
    painter.setFont(style.font());
    painter.setPen(labelColor());
    const QRectF content = box.adjusted(kPaddingH, 0, -kPaddingH, 0);
    const QString label = QFontMetricsF(style.font()).elidedText(text(), Qt::ElideRight, content.width());
    painter.drawText(content, Qt::AlignCenter, label);
}

} // namespace kuvra
