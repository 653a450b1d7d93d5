#pragma once

#include "pos/application/pos_cart.h"
#include "pos/config/pos_config.h"

#include "core/providers/change_notifier.h"
#include "core/providers/provider.h"

#include <memory>
#include <optional>

namespace kuvra {

class PosSessionController;

// The cart and its changes. It empties whenever the session's shift id changes (a shift opened,
// resumed or left), but not when the same shift is refreshed. changed() fires with every new cart.
class PosCartController final : public ChangeNotifier {
    Q_OBJECT
public:
    explicit PosCartController(std::shared_ptr<PosSessionController> session, QObject *parent = nullptr);

    std::shared_ptr<const PosCart> cart() const { return cart_; }

    // outOfStock below one unit on hand, stockLimit when one more would pass the stock; otherwise
    // one more of the product's line, or a new line of one without discount.
    CartAddResult add(const PosProduct &product);
    // The quantity, first limited to maxStock when given, for the product's lines; 0 or less
    // removes them.
    void setQty(const QString &productId, const std::optional<QString> &variantId, std::int64_t qty,
                std::optional<std::int64_t> maxStock = std::nullopt);
    void remove(const QString &productId, const std::optional<QString> &variantId);
    void setLineDiscount(const QString &productId, const std::optional<QString> &variantId, const Discount &discount);
    void setOrderDiscount(const Discount &discount);
    void clear();

private:
    void replace(PosCart cart);

    std::shared_ptr<PosSessionController> session_;
    std::optional<QString> shiftId_;
    std::shared_ptr<const PosCart> cart_;
};

extern const Provider<PosCartController> posCartProvider;

// The cart's totals with the till's tax; follows the cart.
class PosCartTotals final : public ChangeNotifier {
    Q_OBJECT
public:
    PosCartTotals(std::shared_ptr<PosCartController> cart, std::int64_t taxPercent, QObject *parent = nullptr);
    const CartTotals &value() const { return value_; }

private:
    std::shared_ptr<PosCartController> cart_;
    CartTotals value_;
};

extern const Provider<PosCartTotals> posCartTotalsProvider;

} // namespace kuvra
