#pragma once

#include <QWidget>

#include <functional>

namespace kuvra {

struct AppTheme;

// A flat card around one child: the surface colour (or its own), corners 16 and a 1-pixel
// outline. With onTap the whole card is a button: a click anywhere, Enter or Space while it has
// focus, or the press action of assistive technology runs it.
class AppCard final : public QWidget {
    Q_OBJECT
public:
    // A colour of the theme, looked up on every paint.
    using ColorOf = std::function<QColor(const AppTheme &)>;

    explicit AppCard(QWidget *child, std::function<void()> onTap = {}, ColorOf color = {}, int padding = 10,
                     QWidget *parent = nullptr);

    QWidget *child() const { return child_; }
    void setOnTap(std::function<void()> onTap);
    QColor background() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void run();

    QWidget *child_;
    std::function<void()> onTap_;
    ColorOf color_;
    bool pressed_ = false;
    bool keyboardFocus_ = false;
};

} // namespace kuvra
