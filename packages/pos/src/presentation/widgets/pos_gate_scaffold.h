#pragma once

#include <QWidget>

namespace kuvra {

// The frame of the gate screens (device gate, PIN sign-in, open shift): the low surface colour
// over the whole screen and, centred on it, one outlined card on the surface colour with corners
// 16 and a slight shadow, at most maxWidth wide, holding child. The card scrolls when the window
// is too short for it.
class PosGateScaffold final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QWidget *child;
        double maxWidth;
    };

    explicit PosGateScaffold(Inputs inputs, QWidget *parent = nullptr);

    QWidget *card() const { return card_; }
    QWidget *child() const { return child_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *card_;
    QWidget *child_;
};

} // namespace kuvra
