#pragma once

#include "pos/presentation/widgets/pos_glyph.h"

#include <QWidget>

namespace kuvra {

// A rounded box filled with the tint of a theme colour (looked up on every paint), for blocks
// that carry a tone: a shift's summary, a cash difference.
class PosTintedBox final : public QWidget {
    Q_OBJECT
public:
    explicit PosTintedBox(PosColorOf tone, QWidget *parent = nullptr);

    void setTone(PosColorOf tone);
    // The tone's colour and its tint in this widget's theme.
    QColor toneColor() const;
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PosColorOf tone_;
};

} // namespace kuvra
