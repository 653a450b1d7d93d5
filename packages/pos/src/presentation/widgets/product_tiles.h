#pragma once

#include "pos/domain/pos_product.h"

#include <QAbstractScrollArea>
#include <QList>

#include <functional>
#include <memory>

namespace kuvra {

class PosImageLoader;
class ProductCard;

// The scrolling grid of product cards. Only the rows in view have cards: cards are reused for
// other products as the grid scrolls or the list changes, so the cost of a change follows the
// window, not the list. Columns come from the whole area's width (170 pixels each, held to 2..6);
// tiles are 150 high, 10 apart, with a margin of 12.
class ProductTiles final : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 170;
    static constexpr int kTileHeight = 150;
    static constexpr int kGap = 10;
    static constexpr int kMargin = 12;

    using QtyOf = std::function<std::int64_t(const PosProduct &)>;

    ProductTiles(std::shared_ptr<PosImageLoader> loader, QtyOf qtyOf, std::function<void(const PosProduct &)> onAdd,
                 QWidget *parent = nullptr);

    static int columnsFor(int width);
    int columns() const { return columnsFor(width()); }

    void setProducts(QList<PosProduct> products);
    void setLowStockThreshold(std::int64_t threshold);
    // Reads every shown card's cart quantity again.
    void refreshQuantities();

    const QList<PosProduct> &products() const { return products_; }
    // The cards showing products now, in list order.
    QList<ProductCard *> shownCards() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void updateScrollRange();
    void layoutCards();

    std::shared_ptr<PosImageLoader> loader_;
    QtyOf qtyOf_;
    std::function<void(const PosProduct &)> onAdd_;
    QList<PosProduct> products_;
    std::int64_t lowStockThreshold_ = 10;
    QList<ProductCard *> pool_;
    int shown_ = 0; // the first shown_ cards of the pool are in use
};

} // namespace kuvra
