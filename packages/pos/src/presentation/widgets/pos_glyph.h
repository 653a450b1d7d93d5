#pragma once

#include <QWidget>

#include <functional>

namespace kuvra {

struct AppTheme;

// A colour of the theme, looked up on every paint, so that a widget follows the theme it is
// shown in.
using PosColorOf = std::function<QColor(const AppTheme &)>;

// One glyph of the icon font in a square box of its own size.
class PosGlyph final : public QWidget {
    Q_OBJECT
public:
    PosGlyph(char16_t icon, double pixels, PosColorOf color, QWidget *parent = nullptr);

    char16_t icon() const { return icon_; }
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t icon_;
    double pixels_;
    PosColorOf color_;
};

} // namespace kuvra
