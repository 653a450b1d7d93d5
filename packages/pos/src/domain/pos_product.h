#pragma once

#include "pos/domain/money.h"
#include "pos/domain/value_copy.h"

#include <optional>

namespace kuvra {

// A product as the till sells it: one per sellable item, or per variant of an item (the variants
// share the item's id and differ by variantId).
struct PosProduct {
    QString id;
    QString name; // item and variant names joined
    Money price = 0;
    std::int64_t stock = 0; // units on hand in this branch; may be zero or negative
    std::optional<QString> sku;
    std::optional<QString> barcode;
    std::optional<QString> category;
    std::optional<QString> unit;
    bool active = true; // the register lists active products only
    std::optional<QString> imageUrl;
    std::optional<QString> variantId;

    // The trimmed query, ignoring case, is part of the name, the sku or the barcode; a blank
    // query matches every product.
    bool matches(const QString &query) const;
    bool hasImage() const;

    bool operator==(const PosProduct &) const = default;
    POS_WITH(Id, id)
    POS_WITH(Name, name)
    POS_WITH(Price, price)
    POS_WITH(Stock, stock)
    POS_WITH(Sku, sku)
    POS_WITH(Barcode, barcode)
    POS_WITH(Category, category)
    POS_WITH(Unit, unit)
    POS_WITH(Active, active)
    POS_WITH(ImageUrl, imageUrl)
    POS_WITH(VariantId, variantId)
};

} // namespace kuvra
