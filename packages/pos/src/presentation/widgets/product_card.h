#pragma once

#include "pos/domain/pos_product.h"

#include "ui/atoms/tap_target.h"

#include <memory>

namespace kuvra {

class CountBadge;
class PosImageLoader;
class PosProductImage;
class StatusBadge;
class StyledText;

// One tile of the product grid: the picture with the stock badge (top right) and the cart's
// quantity (top left), the name on one line and the price. Cards are reused for other products
// as the grid scrolls, so a card is named after the product it shows now ("product-" and its
// line key). A product without stock is dimmed and cannot be tapped.
class ProductCard final : public TapTarget {
    Q_OBJECT
public:
    ProductCard(std::shared_ptr<PosImageLoader> loader, QWidget *parent = nullptr);

    // Shows product; lowStockThreshold is the most units that still count as low stock.
    void bind(const PosProduct &product, std::int64_t lowStockThreshold);
    void setCartQty(std::int64_t qty);
    // Runs with the card's product on a tap (never for a product without stock).
    void setOnAdd(std::function<void(const PosProduct &)> onAdd);

    const PosProduct &product() const { return product_; }
    bool outOfStock() const { return product_.stock <= 0; }
    // The stock badge's text, or "" without one.
    QString stockBadgeText() const;
    std::int64_t cartQty() const { return cartQty_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeChildren();
    void refreshAction();

    PosProduct product_;
    std::int64_t cartQty_ = 0;
    std::function<void(const PosProduct &)> onAdd_;
    PosProductImage *image_;
    StyledText *name_;
    StyledText *price_;
    StatusBadge *stockBadge_ = nullptr;
    CountBadge *qtyBadge_;
};

} // namespace kuvra
