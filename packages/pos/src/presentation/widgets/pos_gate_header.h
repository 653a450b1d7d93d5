#pragma once

#include "pos/presentation/widgets/pos_glyph.h"

#include <QWidget>

namespace kuvra {

class StyledText;

// The band at the top of a gate card or of the close-shift dialog: the icon in a 40 by 40
// rounded square tinted with the accent, the title over the subtitle in the free width, then
// trailing (a close button), with a line in the outline colour under it all.
class PosGateHeader final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        char16_t icon;
        QString title;
        QString subtitle;
        PosColorOf accent = {}; // the theme's primary colour when none
        QWidget *trailing = nullptr;
    };

    explicit PosGateHeader(Inputs inputs, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    char16_t icon() const { return icon_; }
    // The accent in this widget's theme.
    QColor accent() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t icon_;
    PosColorOf accent_;
    StyledText *title_;
    StyledText *subtitle_;
};

} // namespace kuvra
