/*
 * Checks a sale against stock in two steps: unitsWanted() merges the cart lines by stockKey(),
 * then requireStock() compares each merged amount with the product of the same key. Merging first
 * matters, since two lines of 3 units each fit a stock of 5 while their sum does not.
 */
#include "pos/domain/stock_check.h"

#include "pos/domain/pos_failure.h"

#include <algorithm>

namespace kuvra {

QList<std::pair<QString, std::int64_t>> unitsWanted(const QList<PosCartLine> &lines)
{
    QList<std::pair<QString, std::int64_t>> wanted;
    for (const PosCartLine &line : lines) {
        const QString key = stockKey(line.productId, line.variantId);
        const auto entry = std::find_if(wanted.begin(), wanted.end(), [&](const auto &pair) { return pair.first == key; });
        if (entry == wanted.end())
            wanted.append({key, line.qty});
        else
            entry->second += line.qty;
    }
    return wanted;
}

void requireStock(const QList<std::pair<QString, std::int64_t>> &wanted, const QList<PosProduct> &onSale)
{
    // Keys are checked in order and the first failure throws, so later ones go unreported.
    for (const auto &[key, units] : wanted) {
        const auto product = std::find_if(onSale.begin(), onSale.end(), [&key](const PosProduct &candidate) {
            return stockKey(candidate.id, candidate.variantId) == key;
        });
        if (product == onSale.end())
            throw PosNotFound(QStringLiteral("product"));
        if (product->stock < units)
            throw InsufficientStock(product->name, product->stock, units);
    }
}

} // namespace kuvra
