#pragma once

#include <QAbstractButton>

#include <functional>

namespace kuvra {

// The tappable base of the shared controls: a button to the keyboard (Tab reaches it, Space,
// Enter and Return press it) and to assistive technology, that runs its action when pressed.
// Without an action it is disabled and skips the focus chain. A checkable one is a choice to
// assistive technology (see accessible_role.h): its actions tap it.
class TapTarget : public QAbstractButton {
    Q_OBJECT
public:
    explicit TapTarget(QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    bool hasAction() const { return static_cast<bool>(onTap_); }

protected:
    // Whether the hover, focus or press overlay shows now. Focus shows only when it came from
    // the keyboard, so a clicked control does not stay highlighted.
    bool highlighted() const;
    // While this answers false, presses neither show nor run the action.
    virtual bool acceptsTaps() const { return true; }
    // Whether the control reacts at all; a control may stay enabled without an action.
    virtual bool wantsEnabled() const { return hasAction(); }
    void refreshEnabled();

    bool hitButton(const QPoint &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void run();

    std::function<void()> onTap_;
    bool keyboardFocus_ = false;
};

} // namespace kuvra
