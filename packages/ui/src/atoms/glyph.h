#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace kuvra {

struct AppTheme;

// One glyph of the icon font in a colour of the widget's theme, looked up on every paint.
class Glyph final : public QWidget {
    Q_OBJECT
public:
    using ColorOf = std::function<QColor(const AppTheme &)>;

    Glyph(char16_t icon, int pixels, ColorOf color, QWidget *parent = nullptr);

    char16_t icon() const { return icon_; }
    QColor color() const;
    QSize sizeHint() const override { return QSize(pixels_, pixels_); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t icon_;
    int pixels_;
    ColorOf color_;
};

} // namespace kuvra
