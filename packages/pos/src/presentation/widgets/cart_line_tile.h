#pragma once

#include "pos/domain/pos_cart_line.h"

#include "ui/atoms/tap_target.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace kuvra {

class StatusBadge;
class StyledText;

// A square outlined button with an icon; without an action it is disabled and its icon muted.
class QtyButton final : public TapTarget {
    Q_OBJECT
public:
    explicit QtyButton(char16_t icon, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t icon_;
};

// One line of the cart: name, unit price and line discount, the quantity between minus and plus,
// and the line's amount. Plus stops at the product's stock (none while the product is not in the
// list). A tap opens the line's discount; a swipe from right to left removes the line. Named
// "line-" and the line's key.
class CartLineTile final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(std::int64_t qty, std::optional<std::int64_t> maxStock)> setQty;
        std::function<void()> remove;
        std::function<void()> edit;
    };

    CartLineTile(Actions actions, QWidget *parent = nullptr);

    // stock: the product's units on hand, or none when the product has left the list.
    void bind(const PosCartLine &line, std::optional<std::int64_t> stock);

    const PosCartLine &line() const { return line_; }
    // How far the face is swiped to the left, in pixels (0 at rest).
    int swipeOffset() const { return -offset_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placeFace();

    Actions actions_;
    PosCartLine line_;
    std::optional<std::int64_t> stock_;
    QWidget *face_;
    StyledText *name_;
    StyledText *price_;
    StatusBadge *discountBadge_ = nullptr;
    QWidget *priceRow_;
    QtyButton *minus_;
    QtyButton *plus_;
    StyledText *qty_;
    StyledText *total_;
    std::optional<QPoint> pressedAt_;
    bool swiping_ = false;
    int offset_ = 0; // 0 or less: the face moves left
};

} // namespace kuvra
