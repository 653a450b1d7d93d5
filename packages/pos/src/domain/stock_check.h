#pragma once

#include "pos/domain/pos_cart_line.h"
#include "pos/domain/pos_product.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace kuvra {

// Stock is kept per variant, and per item for an item sold without variants.
inline QString stockKey(const QString &itemId, const std::optional<QString> &variantId)
{
    return variantId.value_or(itemId);
}

// Units a sale's lines want per stock key, in the order of each key's first line.
QList<std::pair<QString, std::int64_t>> unitsWanted(const QList<PosCartLine> &lines);

// Throws PosNotFound("product") when no product on sale has a wanted key, and InsufficientStock
// when one has fewer units than wanted.
void requireStock(const QList<std::pair<QString, std::int64_t>> &wanted, const QList<PosProduct> &onSale);

} // namespace kuvra
