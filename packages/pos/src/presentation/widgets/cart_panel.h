#pragma once

#include "pos/domain/pos_cart_line.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace kuvra {

class AppButton;
class CartLineTile;
class CountBadge;
class DiscountEditor;
class OrderDiscountRow;
class PosCartController;
class PosCartTotals;
class PosProducts;
class PosSessionController;
class ProviderContainer;
class ShiftGateOverlay;
class TotalRow;
struct PosConfig;

// The register's cart: the title with the item count and "clear", the lines (quantity buttons,
// a tap for the line's discount, a swipe to remove), the order discount edited in place, the
// totals and the pay button, which runs onPay. While the session has no open shift a gate covers
// all of it. Every change goes through the cart of the panel's provider scope; the panel keeps
// only the order-discount editor's open state.
class CartPanel final : public QWidget {
    Q_OBJECT
public:
    // parent must be inside a provider scope.
    CartPanel(std::function<void()> onPay, QWidget *parent);
    ~CartPanel() override;

    AppButton *payButton() const { return pay_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildTitleBar();
    QWidget *buildTotals();
    void refreshLines();
    void refreshOrderDiscount();
    void refreshTotals();
    void refreshGate();
    void toggleOrderDiscountEditor();
    std::optional<std::int64_t> stockOf(const PosCartLine &line) const;
    bool shiftOpen() const;
    QCoro::Task<void> editDiscount(PosCartLine line);

    std::function<void()> onPay_;
    std::shared_ptr<ProviderContainer> container_;
    std::shared_ptr<PosCartController> cart_;
    std::shared_ptr<PosCartTotals> totals_;
    std::shared_ptr<PosProducts> products_;
    std::shared_ptr<PosSessionController> session_;
    std::shared_ptr<const PosConfig> config_;

    QWidget *content_ = nullptr;
    CountBadge *count_ = nullptr;
    AppButton *clear_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QWidget *empty_ = nullptr;
    QWidget *lineList_ = nullptr;
    QVBoxLayout *lineLayout_ = nullptr;
    QHash<QString, CartLineTile *> tiles_;
    QWidget *orderDiscountBox_ = nullptr;
    OrderDiscountRow *orderDiscountRow_ = nullptr;
    DiscountEditor *orderDiscountEditor_ = nullptr;
    TotalRow *subtotal_ = nullptr;
    TotalRow *discount_ = nullptr;
    TotalRow *tax_ = nullptr;
    TotalRow *total_ = nullptr;
    AppButton *pay_ = nullptr;
    ShiftGateOverlay *gate_ = nullptr;
};

} // namespace kuvra
