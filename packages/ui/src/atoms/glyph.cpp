/*
 * Draws one icon-font character centred in a fixed square, asking a callback for its colour at
 * each paint.
 */
#include "glyph.h"

#include "theme/material/app_fonts.h"
#include "ui/atoms/control_theme.h"

#include <QPainter>

namespace kuvra {

Glyph::Glyph(char16_t icon, int pixels, ColorOf color, QWidget *parent)
    : QWidget(parent), icon_(icon), pixels_(pixels), color_(std::move(color))
{
    setFixedSize(pixels, pixels);
    // Clicks and hovering go to whatever lies beneath, such as a control the glyph decorates.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor Glyph::color() const
{
    // color_ must hold a callable, since calling an empty std::function throws.
    return color_(controlTheme(this));
}

void Glyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(iconFont(pixels_));
    painter.setPen(color());
    painter.drawText(rect(), Qt::AlignCenter, QString(QChar(icon_)));
}

} // namespace kuvra
