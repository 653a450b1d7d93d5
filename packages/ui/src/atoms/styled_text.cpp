#include "styled_text.h"

#include "ui/atoms/accessible_role.h"
#include "ui/atoms/control_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace kuvra {
namespace {

// Lays text out in lines no wider than width, as many as it takes.
void layOut(QTextLayout &layout, double width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
}

// The width text takes on one line, measured as layOut sets it, so that a text given the width
// it asks for is laid out as one line (the font's plain advance can fall short of it, and a word
// would then break inside itself).
double naturalWidth(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layOut(layout, 1e6);
    double widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    return widest;
}

} // namespace

StyledText::StyledText(const QString &text, StyleOf style, QWidget *parent)
    : QWidget(parent), text_(text), style_(std::move(style))
{
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StyledText::setText(const QString &text)
{
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void StyledText::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

void StyledText::setLineHeightFactor(double factor)
{
    lineHeightFactor_ = factor;
    updateGeometry();
    update();
}

void StyledText::setSingleLine(bool singleLine)
{
    singleLine_ = singleLine;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(!singleLine);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void StyledText::setMaxLines(int maxLines)
{
    maxLines_ = std::max(0, maxLines);
    updateGeometry();
    update();
}

TextStyle StyledText::style() const { return style_(controlTheme(this)); }

double StyledText::lineHeight() const
{
    const TextStyle s = style();
    return lineHeightFactor_ > 0 ? lineHeightFactor_ * s.size : s.lineHeight;
}

int StyledText::lineCount(double width) const
{
    if (singleLine_ || text_.isEmpty())
        return 1;
    QTextLayout layout(text_, style().font());
    layOut(layout, std::max(1.0, width));
    const int lines = std::max(1, layout.lineCount());
    return maxLines_ > 0 ? std::min(lines, maxLines_) : lines;
}

QSize StyledText::sizeHint() const
{
    const double natural = naturalWidth(text_, style().font());
    const int width = static_cast<int>(std::ceil(natural));
    return QSize(width, singleLine_ ? static_cast<int>(std::ceil(lineHeight())) : heightForWidth(width));
}

QSize StyledText::minimumSizeHint() const { return QSize(0, static_cast<int>(std::ceil(lineHeight()))); }

int StyledText::heightForWidth(int width) const
{
    // A layout that centres the text asks for the height at its own width, then gives the text
    // no more than its maximum width.
    width = std::min(width, maximumWidth());
    return static_cast<int>(std::ceil(lineCount(width) * lineHeight()));
}

void StyledText::paintEvent(QPaintEvent *)
{
    const TextStyle s = style();
    const QFont font = s.font();
    const double step = lineHeight();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(s.color);
    painter.setFont(font);
    if (singleLine_) {
        const QString shown = QFontMetricsF(font).elidedText(text_, Qt::ElideRight, width());
        painter.drawText(QRectF(0, 0, width(), step), (alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, shown);
        return;
    }
    QTextLayout layout(text_, font);
    layOut(layout, width());
    // Extra leading is shared evenly above and below each line.
    const int lines = maxLines_ > 0 ? std::min(layout.lineCount(), maxLines_) : layout.lineCount();
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.lineAt(i);
        const double y = i * step + (step - line.height()) / 2;
        if (i == lines - 1 && lines < layout.lineCount()) {
            // The rest of the text on the last line allowed, cut with an ellipsis.
            const QString rest = QFontMetricsF(font).elidedText(text_.mid(line.textStart()), Qt::ElideRight, width());
            painter.drawText(QRectF(0, i * step, width(), step), (alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, rest);
            break;
        }
        double x = 0;
        if (alignment_ & Qt::AlignHCenter)
            x = (width() - line.naturalTextWidth()) / 2;
        else if (alignment_ & Qt::AlignRight)
            x = width() - line.naturalTextWidth();
        line.draw(&painter, QPointF(x - line.x(), y - line.y()));
    }
}

} // namespace kuvra
