/*
 * Draws a one-line label on a rounded, tinted background, with both colours chosen by the tone.
 * Label and tone are fixed at construction, while font and colours are read from the theme on each
 * paint. The size hint and the painting share labelStyleOf, so the room asked for matches the text
 * drawn.
 */
#include "status_badge.h"

#include "ui/atoms/control_theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kuvra {
namespace {

constexpr double kRadius = 6;
constexpr double kPaddingH = 10;
constexpr double kPaddingV = 4;
constexpr double kLabelPixels = 11.5;

TextStyle labelStyleOf(const QWidget *badge)
{
    return scaledTo(controlTheme(badge).textTheme.bodyMedium, kLabelPixels).withWeight(600);
}

} // namespace

StatusBadge::StatusBadge(const QString &label, StatusTone tone, QWidget *parent)
    : QWidget(parent), label_(label), tone_(tone)
{
    setAccessibleName(label);
    // Maximum lets a layout make the badge narrower than its hint but not wider; paintEvent then
    // elides the label.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QColor StatusBadge::labelColor() const
{
    const AppTheme &theme = controlTheme(this);
    switch (tone_) {
    case StatusTone::success:
        return theme.tokens.success;
    case StatusTone::warning:
        return theme.tokens.warning;
    case StatusTone::danger:
        return theme.scheme.error;
    // Info leaves the switch for the return below it, so the function has a value to return on
    // every path.
    case StatusTone::info:
        break;
    }
    return theme.tokens.info;
}

QColor StatusBadge::background() const
{
    const AppTheme &theme = controlTheme(this);
    switch (tone_) {
    case StatusTone::success:
        return theme.colors.successTint();
    case StatusTone::warning:
        return theme.colors.warningTint();
    case StatusTone::danger:
        return theme.colors.tintOf(theme.scheme.error);
    case StatusTone::info:
        break;
    }
    return theme.colors.infoTint();
}

QSize StatusBadge::sizeHint() const
{
    const TextStyle style = labelStyleOf(this);
    const double width = QFontMetricsF(style.font()).horizontalAdvance(label_);
    // Rounded up, so a fraction of a pixel does not cost the label its last letter: a label 40.2
    // wide asks for 61, not 60.
    return QSize(static_cast<int>(std::ceil(width + 2 * kPaddingH)),
                 static_cast<int>(std::ceil(style.lineHeight + 2 * kPaddingV)));
}

QSize StatusBadge::minimumSizeHint() const
{
    // Only the side padding, 20 pixels, is held back; the height never shrinks below the hint's.
    return QSize(static_cast<int>(2 * kPaddingH), sizeHint().height());
}

void StatusBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    const TextStyle style = labelStyleOf(this);
    // Only the sides are inset: the text is centred vertically, so the vertical padding matters to
    // the size hint alone.
    const QRectF content = QRectF(rect()).adjusted(kPaddingH, 0, -kPaddingH, 0);
    painter.setFont(style.font());
    painter.setPen(labelColor());
    const QString label = QFontMetricsF(style.font()).elidedText(label_, Qt::ElideRight, content.width());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, label);
}

} // namespace kuvra
