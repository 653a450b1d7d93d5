/*
 * Draws one icon at a fixed pixel size, asking its colour function for the colour on each paint.
 */
#include "pos_glyph.h"

#include "ui/atoms/control_theme.h"

#include <QPainter>

#include <cmath>

namespace kuvra {

PosGlyph::PosGlyph(char16_t icon, double pixels, PosColorOf color, QWidget *parent)
    : QWidget(parent), icon_(icon), pixels_(pixels), color_(std::move(color))
{
    // Rounded up so that a fractional size fits: 12.5 gives a box of 13.
    const int side = static_cast<int>(std::ceil(pixels));
    setFixedSize(side, side);
}

QColor PosGlyph::color() const { return color_(controlTheme(this)); }

void PosGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawIcon(painter, QRectF(rect()), icon_, color(), pixels_);
}

} // namespace kuvra
