#pragma once

#include "pos/domain/pos_cart_line.h"
#include "pos/domain/pos_product.h"

#include <QList>

#include <optional>

namespace kuvra {

// The register's cart: lines in the order they were added and the order discount. Held as a
// shared immutable value; every change makes a new cart, so checkout can tell a cart it is
// already paying from a changed one by identity.
//
// A line is named by its product id and variant id together: two variants of one item share the
// item's id but have their own price and stock, so they stay two lines.
struct PosCart {
    QList<PosCartLine> lines;
    Discount orderDiscount;

    bool isEmpty() const { return lines.isEmpty(); }
    // The quantity of the first line of that product and variant, else 0.
    std::int64_t qtyOf(const QString &productId, const std::optional<QString> &variantId = std::nullopt) const;

    bool operator==(const PosCart &) const = default;
    POS_WITH(Lines, lines)
    POS_WITH(OrderDiscount, orderDiscount)
};

// Whether a line names the product and variant.
bool isLineOf(const PosCartLine &line, const QString &productId, const std::optional<QString> &variantId);

enum class CartAddResult { added, outOfStock, stockLimit };

} // namespace kuvra
