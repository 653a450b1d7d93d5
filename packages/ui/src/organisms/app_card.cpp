/*
 * Draws a rounded card and, while an action is set, makes it behave as a button. Mouse and key
 * handlers both end in run(), and setOnTap switches focus policy and cursor along with the action.
 * Press, hover and keyboard focus feed one highlight, so the handlers that change them ask for a
 * repaint.
 */
#include "app_card.h"

#include "ui/atoms/accessible_role.h"

#include "ui/atoms/control_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kuvra {

AppCard::AppCard(QWidget *child, std::function<void()> onTap, ColorOf color, int padding, QWidget *parent)
    : QWidget(parent), child_(child), color_(std::move(color))
{
    // Makes Qt send the hover events that event() turns into repaints.
    setAttribute(Qt::WA_Hover);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(child);
    setOnTap(std::move(onTap));
}

void AppCard::setOnTap(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
    setFocusPolicy(onTap_ ? Qt::StrongFocus : Qt::NoFocus);
    if (onTap_)
        makeActivatable(this, QAccessible::Button);
    if (onTap_)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

QColor AppCard::background() const
{
    const AppTheme &theme = controlTheme(this);
    return color_ ? color_(theme) : theme.scheme.surface;
}

void AppCard::run()
{
    // The action may have been cleared between press and release, so it is checked again here.
    if (!onTap_)
        return;
    // The action may call setOnTap or delete the card; running a copy keeps the function alive
    // until it returns.
    const std::function<void()> action = onTap_;
    action();
}

void AppCard::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    const double radius = theme.metrics.radii.lg;
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, background());
    // Focus gained by a click does not count, so the card does not stay highlighted after the
    // pointer leaves.
    const bool highlighted = onTap_ && (pressed_ || underMouse() || (hasFocus() && keyboardFocus_));
    if (highlighted)
        painter.fillPath(shape, overlayOf(theme.scheme.onSurface));
    painter.setPen(QPen(theme.scheme.outline, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel pen straddles its path, so moving in by 0.5 puts the stroke on whole pixels inside
    // the card; a radius of 16 becomes 15.5 to keep the curves parallel.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

void AppCard::mousePressEvent(QMouseEvent *event)
{
    // The base handler ignores the event, which lets a parent widget receive it.
    if (!onTap_ || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    update();
}

void AppCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (!pressed_ || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // State is reset before run(), since the action may delete the card; nothing touches members
    // afterwards. Releasing outside the card cancels the click.
    pressed_ = false;
    update();
    if (rect().contains(event->position().toPoint()))
        run();
}

void AppCard::keyPressEvent(QKeyEvent *event)
{
    // The keypad's Enter carries KeypadModifier, so that one is masked out; Ctrl+Enter still goes
    // to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == 0;
    if (onTap_ && plain &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        run();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppCard::focusInEvent(QFocusEvent *event)
{
    keyboardFocus_ = event->reason() != Qt::MouseFocusReason;
    QWidget::focusInEvent(event);
    update();
}

void AppCard::focusOutEvent(QFocusEvent *event)
{
    keyboardFocus_ = false;
    QWidget::focusOutEvent(event);
    update();
}

bool AppCard::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QWidget::event(event);
}

} // namespace kuvra
