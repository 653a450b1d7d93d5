/*
 * Paints a number in a pill of fixed height that widens with its text. The text is derived from
 * count_ and max_ on each use, so the size hint and the painting agree, and setCount refreshes the
 * accessible name, the layout and the pixels together.
 */
#include "count_badge.h"

#include "ui/atoms/control_theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kuvra {
namespace {

constexpr double kHeight = 16;
constexpr double kPaddingH = 4;
constexpr double kRadius = 8;
constexpr double kTextPixels = 10;

QFont textFontOf(const QWidget *badge)
{
    TextStyle style = scaledTo(controlTheme(badge).textTheme.bodyMedium, kTextPixels).withWeight(700);
    // Replaces the line height scaledTo worked out with the bare text size.
    style.lineHeight = kTextPixels;
    return style.font();
}

} // namespace

CountBadge::CountBadge(int count, int max, QWidget *parent) : QWidget(parent), count_(count), max_(max)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

QString CountBadge::textFor(int count, int max)
{
    // With max 99, 99 shows as "99" and 100 as "99+".
    if (count <= max)
        return QString::number(count);
    return QString::number(max) + QLatin1Char('+');
}

void CountBadge::setCount(int count)
{
    count_ = count;
    // text() reads count_, so the new count has to be stored first.
    setAccessibleName(text());
    updateGeometry();
    update();
}

QSize CountBadge::sizeHint() const
{
    const double width = QFontMetricsF(textFontOf(this)).horizontalAdvance(text()) + 2 * kPaddingH;
    // The height is also the least width: a digit 6 wide needs only 14 and gets 16, a circle at
    // radius 8, while a text 22 wide gets 30.
    return QSize(static_cast<int>(std::ceil(std::max(kHeight, width))), static_cast<int>(kHeight));
}

void CountBadge::paintEvent(QPaintEvent *)
{
    const ColorScheme &s = controlTheme(this).scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(s.primary);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.setFont(textFontOf(this));
    painter.setPen(s.onPrimary);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

} // namespace kuvra
