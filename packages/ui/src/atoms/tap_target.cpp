/*
 * Routes mouse, keyboard and programmatic clicks through the button's clicked signal into run,
 * which checks acceptsTaps before calling the stored action. Enabled state and cursor follow
 * wantsEnabled whenever refreshEnabled runs. Hover and focus changes only ask for a repaint; a
 * subclass reads highlighted() while painting.
 */
#include "tap_target.h"

#include "ui/atoms/accessible_role.h"

#include <QKeyEvent>

namespace kuvra {

TapTarget::TapTarget(QWidget *parent) : QAbstractButton(parent)
{
    installAccessibleRoles();
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &TapTarget::run);
    // No action is set yet. Calling wantsEnabled here would not reach a subclass's override, so
    // the control stays disabled until refreshEnabled runs.
    setEnabled(false);
}

void TapTarget::setOnTap(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
    refreshEnabled();
}

void TapTarget::refreshEnabled()
{
    setEnabled(wantsEnabled());
    if (isEnabled())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void TapTarget::run()
{
    // A keyboard click or a programmatic click() arrives here even while taps are refused.
    if (!acceptsTaps() || !onTap_)
        return;
    // The action may delete this control; keep the function alive while it runs.
    const std::function<void()> action = onTap_;
    action();
}

bool TapTarget::highlighted() const
{
    if (!isEnabled() || !acceptsTaps())
        return false;
    return isDown() || underMouse() || (hasFocus() && keyboardFocus_);
}

bool TapTarget::hitButton(const QPoint &pos) const { return acceptsTaps() && QAbstractButton::hitButton(pos); }

void TapTarget::keyPressEvent(QKeyEvent *event)
{
    // QAbstractButton does not click on these keys by itself. The keypad flag is masked out
    // because the keypad's Enter carries it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & ~Qt::KeypadModifier) == 0) {
        click();
        return;
    }
    // Swallowed before the base class can show the button as pressed.
    if (event->key() == Qt::Key_Space && !acceptsTaps())
        return;
    QAbstractButton::keyPressEvent(event);
}

void TapTarget::focusInEvent(QFocusEvent *event)
{
    keyboardFocus_ = event->reason() != Qt::MouseFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void TapTarget::focusOutEvent(QFocusEvent *event)
{
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void TapTarget::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void TapTarget::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace kuvra
