#pragma once

#include "ui/atoms/status_badge.h"

#include <QWidget>

#include <functional>

namespace kuvra {

class AppButton;
class StyledText;

// A notice in the colour of a tone: the tone's tint behind, the tone colour at 35 % as the
// border, the icon in the tone colour, the title and an optional muted message, and an action
// button under the texts only when both its label and its action are given.
class PosCallout final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        StatusTone tone;
        QString title;
        QString message = {}; // none when empty
        char16_t icon = 0;    // the outlined information icon when none
        QString actionLabel = {};
        std::function<void()> onAction = {};
    };

    explicit PosCallout(Inputs inputs, QWidget *parent = nullptr);

    StatusTone tone() const { return tone_; }
    // The tone's colour in this widget's theme: the error colour for danger, the colours of the
    // same names for the others, the muted text colour for anything else.
    QColor toneColor() const;
    AppButton *actionButton() const { return action_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StatusTone tone_;
    AppButton *action_ = nullptr;
};

} // namespace kuvra
