#include "pos/presentation/widgets/pos_spinner.h"

#include "ui/atoms/control_theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kuvra {
namespace {

constexpr int kTurnMs = 1000;

} // namespace

PosSpinner::PosSpinner(int diameter, QWidget *parent)
    : QWidget(parent), diameter_(diameter), turn_(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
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
    const double stroke = std::max(2.0, diameter_ / 12.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(controlTheme(this).scheme.primary, stroke, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    const double turn = turn_->currentValue().toDouble();
    painter.drawArc(ring, qRound(-turn * 16), 270 * 16);
}

} // namespace kuvra
