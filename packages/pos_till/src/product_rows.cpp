/*
 * Turns joined rows of items, variants and stock tallies into the products a till lists.
 * readProducts builds the query, for the whole branch or for some items, and hands each row to
 * productFrom, which checks the stored types through StoredRow, lays the variant's values over the
 * item's and joins the two stock halves. A FormatError is caught for its row alone, so one bad row
 * costs one product and not the list.
 */
#include "product_rows.h"

#include "statement_cache.h"
#include "stored_row.h"

#include "sync/errors.h"
#include "sync/sqlite_database.h"

#include <string>
#include <string_view>
#include <utility>

namespace kuvra {
namespace {

// Products of active items, one per active variant or one for an item without variants, with
// the branch's stock from the stock book: its two halves (none when no movement was stored) and
// the number of movements whose delta is not an integer.
const std::string productsSql =
    "SELECT i.id, i.name, i.sku, i.price, i.category, i.unit, i.image_url,"
    " v.item_id, v.id, v.name, v.sku, v.barcode, v.price,"
    " s.stock_high, s.stock_low, s.malformed"
    " FROM catalog_items i LEFT JOIN catalog_item_variants v ON v.item_id = i.id"
    " LEFT JOIN pos_stock_on_hand s"
    "   ON s.branch_id = ?1 AND s.item_id = i.id AND s.variant_id = coalesce(v.id, i.id)"
    " WHERE i.is_active = 1 AND (v.item_id IS NULL OR v.is_active = 1)";
// These columns must keep the sequence that ProductOrder::operator< compares; the ids come last to
// settle equal names.
const std::string productsOrder = " ORDER BY i.name, v.name, i.id, v.id";

QByteArray bytesAt(const SqliteStatement &statement, int column)
{
    // The QByteArray copies the bytes, so a sort key stays good after the statement steps to its
    // next row.
    const std::string_view text = statement.utf8At(column);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<QByteArray> optionalBytesAt(const SqliteStatement &statement, int column)
{
    if (statement.isNull(column))
        return std::nullopt;
    return bytesAt(statement, column);
}

PosProduct productFrom(StatementCache &statements, const SqliteStatement &statement, const QString &branch)
{
    const StoredRow item(statement, "catalog_items", statement.textAt(0));
    PosProduct product{.id = item.text(0, "id"),
                       .name = item.text(1, "name"),
                       .sku = item.optionalText(2, "sku"),
                       .category = item.optionalText(4, "category"),
                       .unit = item.optionalText(5, "unit"),
                       .active = true,
                       .imageUrl = item.optionalText(6, "image_url")};
    const std::optional<std::int64_t> itemPrice = item.optionalInteger(3, "price");
    // An item without a price counts as 0 here, until a variant's own price replaces it.
    product.price = itemPrice.value_or(0);
    // Column 7 is the variant's item_id, which the join matched on, so it is null only when the
    // item has no variant at all. An item whose variants are all inactive gives no row.
    if (!statement.isNull(7)) {
        const StoredRow variant(statement, "catalog_item_variants", statement.textAt(8));
        product.variantId = variant.text(8, "id");
        if (const std::optional<QString> name = variant.optionalText(9, "name"); name && !name->isEmpty())
            product.name += QLatin1Char(' ') + *name;
        // Only NULL falls back to the item's value: an empty variant sku or a variant price of 0
        // still replaces it, while an empty variant name adds nothing.
        if (std::optional<QString> sku = variant.optionalText(10, "sku"))
            product.sku = std::move(sku);
        product.barcode = variant.optionalText(11, "barcode");
        if (const std::optional<std::int64_t> price = variant.optionalInteger(12, "price"))
            product.price = *price;
    }
    // With no movement stored the stock stays unset rather than 0. A tally that counted malformed
    // deltas cannot be used, so one such movement is looked up to name it in the failure.
    if (!statement.isNull(13) && statement.intAt(15) > 0) {
        const auto movement = statements(
            "SELECT id FROM catalog_stock_movements WHERE branch_id = ? AND item_id = ? AND variant_id = ?"
            " AND typeof(delta) <> 'integer' LIMIT 1");
        movement->bindText(1, branch).bindText(2, product.id).bindText(3, stockKey(product.id, product.variantId));
        const QString id = movement->step() ? movement->textAt(0) : QString();
        throw FormatError("catalog_stock_movements " + id.toStdString() + ": delta is not an integer");
    }
    if (!statement.isNull(13)) {
        // The low half gathers carries over many movements: they go to the high half first.
        const std::int64_t low = statement.intAt(14);
        // With high -2 and low 8589934590 the carry is 1, so high becomes -1; the low 32 bits left
        // are 4294967294, and -4294967296 + 4294967294 gives a stock of -2.
        const std::int64_t high = statement.intAt(13) + (low >> 32);
        std::int64_t scaled = 0;
        std::int64_t stock = 0;
        if (__builtin_mul_overflow(high, std::int64_t(1) << 32, &scaled)
            || __builtin_add_overflow(scaled, low & 0xffffffff, &stock))
            throw FormatError("catalog_stock_movements of " + stockKey(product.id, product.variantId).toStdString()
                              + " in " + branch.toStdString() + ": the stock passes the 64-bit range");
        product.stock = stock;
    }
    return product;
}

} // namespace

QList<PosProduct> readProducts(StatementCache &statements, const QString &branch, const QStringList *onlyItems,
                               std::vector<ProductOrder> *order, QStringList &malformed)
{
    std::string sql = productsSql;
    // An empty item list gives "IN ()", which SQLite accepts and which matches nothing; only a
    // null pointer reads the whole branch.
    if (onlyItems) {
        sql += " AND i.id IN (";
        // Numbering starts at 2 because ?1 is the branch: three items give "?2, ?3, ?4", bound in
        // that order below.
        for (qsizetype i = 0; i < onlyItems->size(); ++i)
            sql += (i == 0 ? "?" : ", ?") + std::to_string(i + 2);
        sql += ")";
    }
    sql += productsOrder;
    const auto rows = statements(sql);
    rows->bindText(1, branch);
    for (qsizetype i = 0; onlyItems && i < onlyItems->size(); ++i)
        rows->bindText(int(i) + 2, (*onlyItems)[i]);
    QList<PosProduct> list;
    while (rows->step()) {
        try {
            list.append(productFrom(statements, *rows, branch));
            // Reached only when productFrom did not throw, so a product left out adds no place
            // either, and the new entries of list and order stay in step.
            if (order)
                order->push_back({bytesAt(*rows, 1), optionalBytesAt(*rows, 9), bytesAt(*rows, 0), optionalBytesAt(*rows, 8)});
        } catch (const FormatError &problem) {
            malformed.append(QString::fromStdString(problem.message()));
        }
    }
    return list;
}

} // namespace kuvra
