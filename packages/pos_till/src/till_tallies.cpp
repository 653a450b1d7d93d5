#include "till_tallies.h"

#include "sync/sqlite_database.h"

#include <sqlite3.h>

#include <initializer_list>
#include <string>

namespace kuvra {
namespace {

// What a movement row (NEW or OLD) adds to its key's stock, as the delta's high 32 bits (signed)
// and its low 32 bits (0 to 2^32 - 1), and to its count of malformed deltas. Kept apart, the
// halves cannot leave the 64-bit range in any history a till can hold (2^31 movements of one
// key), so no statement ever fails on a sum, and the stock, high * 2^32 + low, is exact even
// where it passes the 64-bit range: the reader leaves such a product out until it comes back.
std::string highOf(const std::string &row)
{
    return "CASE WHEN typeof(" + row + ".delta) = 'integer' THEN " + row + ".delta >> 32 ELSE 0 END";
}

std::string lowOf(const std::string &row)
{
    return "CASE WHEN typeof(" + row + ".delta) = 'integer' THEN " + row + ".delta & 4294967295 ELSE 0 END";
}

std::string malformedOf(const std::string &row) { return "(typeof(" + row + ".delta) <> 'integer')"; }

std::string addMovement(const std::string &row)
{
    return "INSERT INTO pos_stock_on_hand (branch_id, item_id, variant_id, stock_high, stock_low, malformed) SELECT "
        + row + ".branch_id, " + row + ".item_id, " + row + ".variant_id, " + highOf(row) + ", " + lowOf(row) + ", "
        + malformedOf(row) + " WHERE " + row + ".branch_id IS NOT NULL AND " + row + ".item_id IS NOT NULL AND " + row
        + ".variant_id IS NOT NULL ON CONFLICT (branch_id, item_id, variant_id) DO UPDATE SET"
          " stock_high = stock_high + excluded.stock_high, stock_low = stock_low + excluded.stock_low,"
          " malformed = malformed + excluded.malformed;\n";
}

std::string removeMovement(const std::string &row)
{
    return "UPDATE pos_stock_on_hand SET stock_high = stock_high - " + highOf(row) + ", stock_low = stock_low - "
        + lowOf(row) + ", malformed = malformed - " + malformedOf(row) + " WHERE branch_id = " + row
        + ".branch_id AND item_id = " + row + ".item_id AND variant_id = " + row + ".variant_id;\n";
}

std::string mark(const std::string &itemId)
{
    return "INSERT INTO pos_product_marks (item_id, mark) SELECT " + itemId
        + ", (SELECT coalesce(max(mark), 0) + 1 FROM pos_product_marks) WHERE " + itemId
        + " IS NOT NULL ON CONFLICT (item_id) DO UPDATE SET mark = excluded.mark;\n";
}

// An update that stores what was there already (a projection written again) changes nothing:
// values and their stored types are compared, since 1 and 1.0 compare equal.
std::string changed(std::initializer_list<const char *> columns)
{
    std::string condition;
    for (const char *column : columns) {
        const std::string name = column;
        if (!condition.empty())
            condition += " OR ";
        condition += "OLD." + name + " IS NOT NEW." + name + " OR typeof(OLD." + name + ") <> typeof(NEW." + name + ")";
    }
    return condition;
}

std::string trigger(const std::string &name, const std::string &when, const std::string &table,
                    const std::string &condition, const std::string &body)
{
    return "CREATE TRIGGER IF NOT EXISTS " + name + " AFTER " + when + " ON " + table
        + (condition.empty() ? std::string() : " WHEN " + condition) + " BEGIN\n" + body + "END;\n";
}

std::string bookScript()
{
    std::string script = R"sql(
CREATE TABLE IF NOT EXISTS pos_stock_on_hand (
  branch_id TEXT NOT NULL, item_id TEXT NOT NULL, variant_id TEXT NOT NULL, stock_high INTEGER NOT NULL,
  stock_low INTEGER NOT NULL, malformed INTEGER NOT NULL,
  PRIMARY KEY (branch_id, item_id, variant_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS pos_product_marks (item_id TEXT PRIMARY KEY, mark INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS pos_product_marks_mark ON pos_product_marks (mark);
CREATE TABLE IF NOT EXISTS pos_terminal_sales (terminal_id TEXT PRIMARY KEY, sales INTEGER NOT NULL, latest) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS pos_variants_of_item ON catalog_item_variants (item_id);
)sql";
    const std::string movements = "catalog_stock_movements";
    script += trigger("pos_stock_moved_in", "INSERT", movements, "", addMovement("NEW") + mark("NEW.item_id"));
    script += trigger("pos_stock_moved_out", "DELETE", movements, "", removeMovement("OLD") + mark("OLD.item_id"));
    script += trigger("pos_stock_moved_again", "UPDATE", movements, changed({"branch_id", "item_id", "variant_id", "delta"}),
                      removeMovement("OLD") + addMovement("NEW") + mark("OLD.item_id") + mark("NEW.item_id"));

    const std::string items = "catalog_items";
    script += trigger("pos_item_added", "INSERT", items, "", mark("NEW.id"));
    script += trigger("pos_item_removed", "DELETE", items, "", mark("OLD.id"));
    script += trigger("pos_item_changed", "UPDATE", items,
                      changed({"id", "name", "sku", "price", "category", "unit", "image_url", "is_active"}),
                      mark("OLD.id") + mark("NEW.id"));

    const std::string variants = "catalog_item_variants";
    script += trigger("pos_variant_added", "INSERT", variants, "", mark("NEW.item_id"));
    script += trigger("pos_variant_removed", "DELETE", variants, "", mark("OLD.item_id"));
    script += trigger("pos_variant_changed", "UPDATE", variants,
                      changed({"id", "item_id", "name", "sku", "barcode", "price", "is_active"}),
                      mark("OLD.item_id") + mark("NEW.item_id"));

    // Sales per terminal and the latest of their times; a removal or a change of terminal or time
    // (which insert-only sales never see but from a rebase) reads the latest again.
    const std::string sales = "pos_sales";
    const std::string counted =
        "INSERT INTO pos_terminal_sales (terminal_id, sales, latest) SELECT NEW.terminal_id, 1, NEW.created_at"
        " WHERE NEW.terminal_id IS NOT NULL ON CONFLICT (terminal_id) DO UPDATE SET sales = sales + 1,"
        " latest = CASE WHEN excluded.latest IS NULL THEN latest WHEN latest IS NULL THEN excluded.latest"
        " WHEN excluded.latest > latest THEN excluded.latest ELSE latest END;\n";
    const auto uncounted = [](const std::string &terminal) {
        return "UPDATE pos_terminal_sales SET sales = sales - 1, latest = (SELECT max(created_at) FROM pos_sales WHERE"
               " terminal_id = " + terminal + ") WHERE terminal_id = " + terminal + ";\n";
    };
    const std::string latestAgain = "UPDATE pos_terminal_sales SET latest = (SELECT max(created_at) FROM pos_sales WHERE"
                                    " terminal_id = NEW.terminal_id) WHERE terminal_id = NEW.terminal_id;\n";
    script += trigger("pos_sale_counted", "INSERT", sales, "", counted);
    script += trigger("pos_sale_uncounted", "DELETE", sales, "", uncounted("OLD.terminal_id"));
    script += trigger("pos_sale_recounted", "UPDATE", sales, changed({"terminal_id", "created_at"}),
                      uncounted("OLD.terminal_id") + counted + latestAgain);
    return script;
}

// The movements stored before the book existed, one at a time as the trigger would take them.
// The WHERE clause tells the parser that ON CONFLICT belongs to the insert.
constexpr char fillSql[] = "INSERT INTO pos_stock_on_hand (branch_id, item_id, variant_id, stock_high, stock_low, malformed)"
                           " SELECT branch_id, item_id, variant_id,"
                           " CASE WHEN typeof(delta) = 'integer' THEN delta >> 32 ELSE 0 END,"
                           " CASE WHEN typeof(delta) = 'integer' THEN delta & 4294967295 ELSE 0 END,"
                           " typeof(delta) <> 'integer'"
                           " FROM catalog_stock_movements"
                           " WHERE branch_id IS NOT NULL AND item_id IS NOT NULL AND variant_id IS NOT NULL"
                           " ON CONFLICT (branch_id, item_id, variant_id) DO UPDATE SET"
                           " stock_high = stock_high + excluded.stock_high, stock_low = stock_low + excluded.stock_low,"
                           " malformed = malformed + excluded.malformed";

constexpr char fillSalesSql[] = "INSERT INTO pos_terminal_sales (terminal_id, sales, latest)"
                                " SELECT terminal_id, count(*), max(created_at) FROM pos_sales"
                                " WHERE terminal_id IS NOT NULL GROUP BY terminal_id";

bool tableExists(SqliteDatabase &database, const char *name)
{
    SqliteStatement found(database.handle(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    found.bindText(1, std::string_view(name));
    return found.step();
}

} // namespace

void ensureTillTallies(SqliteDatabase &database)
{
    static const std::string script = bookScript();
    database.execute("BEGIN IMMEDIATE");
    try {
        const bool stock = tableExists(database, "pos_stock_on_hand");
        const bool sales = tableExists(database, "pos_terminal_sales");
        database.execute(script);
        if (!stock)
            database.execute(fillSql);
        if (!sales)
            database.execute(fillSalesSql);
        database.execute("COMMIT");
    } catch (...) {
        if (!sqlite3_get_autocommit(database.handle())) {
            try {
                database.execute("ROLLBACK");
            } catch (...) {
            }
        }
        throw;
    }
}

} // namespace kuvra
