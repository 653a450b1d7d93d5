#pragma once

#include "pos/application/pos_cart.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QLineEdit;
class QStackedWidget;

namespace kuvra {

class AppChip;
class AppIconButton;
class FilteredProducts;
class PosCartController;
class PosCategories;
class PosProducts;
class ProductFilterController;
class ProductTiles;
class ProviderContainer;
struct PosConfig;

// The register's product pane: a search field that narrows the grid as the cashier types and
// takes a typed or scanned barcode or SKU, a row of category chips, and the grid of product
// cards (or a spinner, the load failure with a retry, or "nothing found"). A tap on a card puts
// one unit into the cart. It changes only the filter and the cart, both of its provider scope;
// the filter outlives the pane, while a new pane's search field starts empty.
class ProductGrid final : public QWidget {
    Q_OBJECT
public:
    // parent must be inside a provider scope.
    explicit ProductGrid(QWidget *parent);
    ~ProductGrid() override;

    QLineEdit *searchField() const { return search_; }
    ProductTiles *tiles() const { return tiles_; }

private:
    QWidget *buildSearchField();
    void placeSearchControls();
    void refreshTrailing();
    void rebuildChips();
    void refreshChipSelection();
    void refreshContent();
    // The code lookup, for a submitted field and for each scanned code.
    void onSubmitted(const QString &text);
    QCoro::Task<void> onScanTap();

    bool eventFilter(QObject *watched, QEvent *event) override;

    std::shared_ptr<ProviderContainer> container_;
    std::shared_ptr<PosProducts> products_;
    std::shared_ptr<FilteredProducts> filtered_;
    std::shared_ptr<PosCategories> categories_;
    std::shared_ptr<ProductFilterController> filter_;
    std::shared_ptr<PosCartController> cart_;
    std::shared_ptr<const PosConfig> config_;
    bool hasScanner_ = false;

    QLineEdit *search_ = nullptr;
    QWidget *searchIcon_ = nullptr;
    AppIconButton *clear_ = nullptr;
    AppIconButton *scan_ = nullptr;
    QWidget *chipRow_ = nullptr;
    QHBoxLayout *chipLayout_ = nullptr;
    QList<AppChip *> chips_;
    QStackedWidget *content_ = nullptr;
    QWidget *spinner_ = nullptr;
    QWidget *error_ = nullptr;
    QWidget *empty_ = nullptr;
    ProductTiles *tiles_ = nullptr;
};

// Puts one unit of product into the cart of container and says so in a short toast over
// context: added, out of stock, or the cart already holding all the stock.
CartAddResult addProductToCart(QWidget *context, ProviderContainer &container, const PosProduct &product);

} // namespace kuvra
