#pragma once

#include <QString>

#include <optional>

namespace kuvra {

// How a product card and a cart line are named on screen ("product-" or "line-" before it): the
// product id, and for a variant ":" and the variant id, so two variants of one item never share
// a name.
inline QString posLineKey(const QString &productId, const std::optional<QString> &variantId)
{
    return variantId ? productId + QLatin1Char(':') + *variantId : productId;
}

} // namespace kuvra
