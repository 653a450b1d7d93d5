/*
 * Edits the cart by copying its lines, changing the copy and publishing it as a new immutable cart
 * through replace(), so a cart someone already holds stays as it was. A session signal empties the
 * cart when the shift id differs from the one remembered here. PosCartTotals listens to the cart
 * in turn and recomputes its totals from each new one.
 */
#include "pos/application/pos_cart_controller.h"

#include "pos/application/pos_session_controller.h"
#include "pos/ports/pos_ports.h"

#include "core/providers/provider_container.h"

#include <algorithm>

namespace kuvra {

// The shift id is read through session_, not through the parameter, which has been moved from by
// then; this relies on session_ being declared before shiftId_.
PosCartController::PosCartController(std::shared_ptr<PosSessionController> session, QObject *parent)
    : ChangeNotifier(parent), session_(std::move(session)), shiftId_(session_->session()->shiftId()),
      cart_(std::make_shared<const PosCart>())
{
    connect(session_.get(), &ChangeNotifier::changed, this, [this] {
        std::optional<QString> shiftId = session_->session()->shiftId();
        // Signing in goes from no shift to no shift, so the cart stays; opening a shift changes
        // the id from none to a value and empties it.
        if (shiftId == shiftId_)
            return;
        shiftId_ = std::move(shiftId);
        clear();
    });
}

void PosCartController::replace(PosCart cart)
{
    cart_ = std::make_shared<const PosCart>(std::move(cart));
    notifyListeners();
}

CartAddResult PosCartController::add(const PosProduct &product)
{
    if (product.stock < 1)
        return CartAddResult::outOfStock;
    const std::int64_t qty = cart_->qtyOf(product.id, product.variantId);
    // With a stock of 3, a line of 2 goes to 3, and the next add stops here with the line
    // unchanged.
    if (qty >= product.stock)
        return CartAddResult::stockLimit;
    if (qty >= 1) {
        setQty(product.id, product.variantId, qty + 1);
        return CartAddResult::added;
    }
    QList<PosCartLine> lines = cart_->lines;
    lines.append({.productId = product.id,
                  .name = product.name,
                  .unitPrice = product.price,
                  .qty = 1,
                  .discount = Discount::none(),
                  .variantId = product.variantId});
    replace(cart_->withLines(std::move(lines)));
    return CartAddResult::added;
}

void PosCartController::setQty(const QString &productId, const std::optional<QString> &variantId, std::int64_t qty,
                               std::optional<std::int64_t> maxStock)
{
    // The limit comes before the zero test, so a quantity of 5 with maxStock 0 becomes 0 and
    // removes the line instead of keeping an empty one.
    if (maxStock)
        qty = std::min(qty, *maxStock);
    if (qty <= 0) {
        remove(productId, variantId);
        return;
    }
    QList<PosCartLine> lines = cart_->lines;
    // When no line matches, the copy stays equal to the old lines, yet replace() still makes a new
    // cart and notifies.
    for (PosCartLine &line : lines) {
        if (isLineOf(line, productId, variantId))
            line = line.withQty(qty);
    }
    replace(cart_->withLines(std::move(lines)));
}

void PosCartController::remove(const QString &productId, const std::optional<QString> &variantId)
{
    QList<PosCartLine> lines = cart_->lines;
    lines.removeIf([&](const PosCartLine &line) { return isLineOf(line, productId, variantId); });
    replace(cart_->withLines(std::move(lines)));
}

void PosCartController::setLineDiscount(const QString &productId, const std::optional<QString> &variantId,
                                        const Discount &discount)
{
    QList<PosCartLine> lines = cart_->lines;
    for (PosCartLine &line : lines) {
        if (isLineOf(line, productId, variantId))
            line = line.withDiscount(discount);
    }
    replace(cart_->withLines(std::move(lines)));
}

void PosCartController::setOrderDiscount(const Discount &discount) { replace(cart_->withOrderDiscount(discount)); }

// Clearing an empty cart also gives a new cart object, so its identity changes and listeners are
// told.
void PosCartController::clear() { replace({}); }

const Provider<PosCartController> posCartProvider(QStringLiteral("posCartProvider"), [](ProviderContainer &container) {
    return std::make_shared<PosCartController>(container.read(posSessionProvider));
});

PosCartTotals::PosCartTotals(std::shared_ptr<PosCartController> cart, std::int64_t taxPercent, QObject *parent)
    : ChangeNotifier(parent), cart_(std::move(cart))
{
    const auto recompute = [this, taxPercent] {
        // Holding the cart here keeps lines and discount from one and the same cart during the
        // computation.
        const std::shared_ptr<const PosCart> current = cart_->cart();
        value_ = computeTotals(current->lines, current->orderDiscount, taxPercent);
        notifyListeners();
    };
    // Fills the totals before the constructor returns; without it they would not reflect the cart
    // until its first change.
    recompute();
    connect(cart_.get(), &ChangeNotifier::changed, this, recompute);
}

const Provider<PosCartTotals> posCartTotalsProvider(QStringLiteral("posCartTotalsProvider"),
                                                    [](ProviderContainer &container) {
    return std::make_shared<PosCartTotals>(container.read(posCartProvider), container.read(posConfigProvider)->taxPercent);
});

} // namespace kuvra
