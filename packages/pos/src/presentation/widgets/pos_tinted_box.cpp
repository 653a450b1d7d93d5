/*
 * Keeps a function from theme to colour rather than a fixed colour, so the fill follows the theme
 * in force at each paint; setTone swaps the function and asks for a repaint.
 */
#include "pos/presentation/widgets/pos_tinted_box.h"

#include "ui/atoms/control_theme.h"

#include <QPainter>

namespace kuvra {
namespace {

constexpr double kRadius = 12;

} // namespace

PosTintedBox::PosTintedBox(PosColorOf tone, QWidget *parent) : QWidget(parent), tone_(std::move(tone)) {}

void PosTintedBox::setTone(PosColorOf tone)
{
    tone_ = std::move(tone);
    update();
}

// tone_ is called without a test, so a tone passed in must be callable.
QColor PosTintedBox::toneColor() const { return tone_(controlTheme(this)); }

QColor PosTintedBox::fill() const { return controlTheme(this).colors.tintOf(toneColor()); }

void PosTintedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill());
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

} // namespace kuvra
