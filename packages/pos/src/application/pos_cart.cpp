/*
 * Matches cart lines by product and variant together and looks up a quantity that way; a missing
 * variant matches only a line without one.
 */
#include "pos/application/pos_cart.h"

namespace kuvra {

bool isLineOf(const PosCartLine &line, const QString &productId, const std::optional<QString> &variantId)
{
    return line.productId == productId && line.variantId == variantId;
}

std::int64_t PosCart::qtyOf(const QString &productId, const std::optional<QString> &variantId) const
{
    for (const PosCartLine &line : lines) {
        if (isLineOf(line, productId, variantId))
            return line.qty;
    }
    return 0;
}

} // namespace kuvra
