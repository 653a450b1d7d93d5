#pragma once

#include "pos/domain/pos_product.h"
#include "pos/domain/stock_check.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <tuple>
#include <vector>

namespace kuvra {

class StatementCache;

// Where a product stands in the list: the products query's order, by the stored texts' bytes as
// SQLite compares them, with none before any text.
struct ProductOrder {
    QByteArray itemName;
    std::optional<QByteArray> variantName;
    QByteArray itemId;
    std::optional<QByteArray> variantId;

    bool operator<(const ProductOrder &other) const
    {
        return std::tie(itemName, variantName, itemId, variantId)
            < std::tie(other.itemName, other.variantName, other.itemId, other.variantId);
    }
};

// The branch's products, or only those of the given items, read through statements: one per
// active variant of an active item, or one for an item without variants, with the branch's stock
// from the stock tallies. Malformed ones are left out and named in malformed. With order, each
// kept product's place in the list is added to it. Runs on whichever thread owns the statements'
// connection.
QList<PosProduct> readProducts(StatementCache &statements, const QString &branch, const QStringList *onlyItems,
                               std::vector<ProductOrder> *order, QStringList &malformed);

} // namespace kuvra
