/*
 * Paints the sheet face and gives its content a scroll area that reports the content's own height.
 * The surface's layout margin and its handle painting share one band constant, so the body starts
 * below the bar. When the scrolled content changes size, the event filter passes that on to the
 * layout around the area, which can then ask for the new size hint.
 */
#include "sheet_surface.h"

#include "ui/atoms/control_theme.h"

#include <QPainter>
#include <QEvent>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kuvra {
namespace {

// The drag handle: a 32 by 4 bar in the on-surface-variant colour at 0.4, centred in the
// 48-pixel band that the sheet's content sits below.
constexpr double kHandleBand = 48;
constexpr double kHandleWidth = 32;
constexpr double kHandleHeight = 4;

} // namespace

SheetSurface::SheetSurface(QWidget *body, QWidget *parent) : QWidget(parent), body_(body)
{
    setObjectName(QStringLiteral("sheetSurface"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, static_cast<int>(kHandleBand), 0, 0);
    layout->setSpacing(0);
    layout->addWidget(body);
}

void SheetSurface::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    const auto &sheet = theme.components.bottomSheet;
    const double radius = sheet.topRadius;
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.moveTo(box.bottomLeft());
    shape.lineTo(box.left(), box.top() + radius);
    // Qt angles run anticlockwise from three o'clock, so 180 with a sweep of -90 goes clockwise
    // from the left edge to the top; the second arc goes from 90 to 0.
    shape.arcTo(QRectF(box.left(), box.top(), 2 * radius, 2 * radius), 180, -90);
    shape.lineTo(box.right() - radius, box.top());
    shape.arcTo(QRectF(box.right() - 2 * radius, box.top(), 2 * radius, 2 * radius), 90, -90);
    shape.lineTo(box.bottomRight());
    shape.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, sheet.background);
    if (sheet.showDragHandle) {
        QColor handle = theme.scheme.onSurfaceVariant;
        handle.setAlphaF(0.4f);
        // The bar's top is (48 - 4) / 2 = 22; on a sheet 400 wide its left is (400 - 32) / 2 =
        // 184.
        const QRectF bar((box.width() - kHandleWidth) / 2, (kHandleBand - kHandleHeight) / 2, kHandleWidth, kHandleHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(handle);
        painter.drawRoundedRect(bar, kHandleHeight / 2, kHandleHeight / 2);
    }
}

bool SheetSurface::focusNextPrevChild(bool next) { return cycleFocusWithin(this, next) || QWidget::focusNextPrevChild(next); }

FittingScrollArea::FittingScrollArea(QWidget *content, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
    // QScrollArea::setWidget turns on the content's background fill, so this must follow it, or
    // the fill would cover the painted sheet.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

// Replaces QScrollArea's own hint, which is capped at a multiple of the font height and would cut
// long content short.
QSize FittingScrollArea::sizeHint() const
{
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    return QSize(content.width(), content.height() + 2 * frameWidth());
}

QSize FittingScrollArea::minimumSizeHint() const { return QSize(0, 0); }

bool FittingScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // setWidget has already installed this area as the content's event filter, so no separate
    // installation is needed.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace kuvra
