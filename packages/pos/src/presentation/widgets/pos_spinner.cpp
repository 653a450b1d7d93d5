/*
 * Draws a full ring with an arc over it, turned by an endless animation whose ticks only ask for
 * repaints; paintEvent reads the current angle itself, and showing or hiding the widget starts or
 * stops the ticks.
 */
#include "pos_spinner.h"

#include "ui/atoms/control_theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace kuvra {
namespace {

constexpr int kTurnMs = 1000;

} // namespace

PosSpinner::PosSpinner(int side, QWidget *parent) : QWidget(parent), turn_(new QVariantAnimation(this))
{
    setFixedSize(side, side);
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(kTurnMs);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void PosSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    turn_->start();
}

void PosSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    turn_->stop();
}

void PosSpinner::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    // A tenth of the width but at least 2, so a side of 36 gives 3.6. The ring is inset by half of
    // it because the pen is centred on the outline and its outer half would else be cut off.
    const double stroke = std::max(2.0, width() / 10.0);
    const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme.scheme.surfaceContainerHighest, stroke));
    painter.drawEllipse(ring);
    painter.setPen(QPen(theme.scheme.primary, stroke, Qt::SolidLine, Qt::RoundCap));
    const double at = turn_->currentValue().toDouble();
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so the
    // minus sign turns the arc clockwise: 90 gives -1440, which is six o'clock.
    painter.drawArc(ring, qRound(-at * 16), 100 * 16);
}

} // namespace kuvra
