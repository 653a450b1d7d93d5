#pragma once

#include "pos/domain/discount.h"

#include <QList>

#include <optional>

namespace kuvra {

// One line of a cart and of a sale, with the name and price the product had when it was added.
struct PosCartLine {
    QString productId;
    QString name;
    Money unitPrice = 0;
    std::int64_t qty = 1;
    Discount discount;
    std::optional<QString> variantId;

    // The line discount on unitPrice × qty.
    Money discountAmount() const;
    // unitPrice × qty less the line discount.
    Money net() const;

    bool operator==(const PosCartLine &) const = default;
    POS_WITH(ProductId, productId)
    POS_WITH(Name, name)
    POS_WITH(UnitPrice, unitPrice)
    POS_WITH(Qty, qty)
    POS_WITH(Discount, discount)
    POS_WITH(VariantId, variantId)
};

// A cart's money: subtotal (sum of line nets), the order discount in rupiah, taxable (subtotal
// less that discount), tax, total (taxable plus tax) and the number of items.
struct CartTotals {
    Money subtotal = 0;
    Money discountAmount = 0;
    Money taxable = 0;
    Money tax = 0;
    Money total = 0;
    std::int64_t itemCount = 0;

    bool operator==(const CartTotals &) const = default;
    POS_WITH(Subtotal, subtotal)
    POS_WITH(DiscountAmount, discountAmount)
    POS_WITH(Taxable, taxable)
    POS_WITH(Tax, tax)
    POS_WITH(Total, total)
    POS_WITH(ItemCount, itemCount)
};

// Line discounts first, then the order discount on the subtotal, then tax on what is left,
// rounded once for the whole cart (halves up).
CartTotals computeTotals(const QList<PosCartLine> &lines, const Discount &orderDiscount, std::int64_t taxPercent);

} // namespace kuvra
