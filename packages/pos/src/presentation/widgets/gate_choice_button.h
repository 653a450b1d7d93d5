#pragma once

#include "ui/atoms/tap_target.h"

#include <QIcon>

namespace kuvra {

// A full-width outlined button of the gate screens: an icon (a glyph of the icon font, or a
// picture the host gives), the label, and an optional muted text at the right end. The cashier
// list shows one per cashier, with the role at the end; the host's gate actions show centred.
class GateChoiceButton final : public TapTarget {
    Q_OBJECT
public:
    struct Inputs {
        QString label;
        std::function<void()> onPressed;
        char16_t glyph = 0;
        QIcon icon = {}; // drawn when there is no glyph
        QString trailing = {};
        bool centred = false;
    };

    explicit GateChoiceButton(Inputs inputs, QWidget *parent = nullptr);

    const QString &trailing() const { return trailing_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The width the icon and the gap after it take; none without an icon.
    double iconRoom() const;

    char16_t glyph_;
    QIcon icon_;
    QString trailing_;
    bool centred_;
};

} // namespace kuvra
