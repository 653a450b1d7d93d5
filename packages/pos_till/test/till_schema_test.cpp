/*
 * Checks the till's schema script by its effect: a till database is opened and its structure is
 * read back from SQLite's own catalogue. Each table and index becomes one line of text, compared
 * in creation order with a fixed list. A second test fills some tables, runs the script again on
 * the open database and once more by reopening it, then expects the same structure and the same
 * rows.
 */
#include "pos_till/till_schema.h"

#include "till/test_till.h"

#include "support/manual_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::ManualClock;
using testing::TestCompany;
using testing::TestTill;

// Lets expected query results be written as plain literals; the literals are copied into strings.
std::vector<std::string> lines(std::initializer_list<const char *> texts) { return {texts.begin(), texts.end()}; }

// The tables and indexes in the order the script creates them; each table's columns as
// name:type, with the key and the one NOT NULL column marked.
const std::vector<std::string> expectedSchema = lines({
    "table catalog_items: id:TEXT:key name:TEXT sku:TEXT price:INTEGER category:TEXT unit:TEXT image_url:TEXT "
    "is_active:INTEGER",
    "table catalog_item_variants: id:TEXT:key item_id:TEXT name:TEXT sku:TEXT barcode:TEXT price:INTEGER "
    "is_active:INTEGER",
    "table catalog_stock_movements: id:TEXT:key branch_id:TEXT item_id:TEXT variant_id:TEXT delta:INTEGER "
    "reason:TEXT reference_type:TEXT reference_id:TEXT created_at:TEXT",
    "index catalog_stock_movements_stock on catalog_stock_movements: branch_id item_id",
    "table pos_cashiers: id:TEXT:key person_id:TEXT branch_id:TEXT name:TEXT role:TEXT is_active:INTEGER "
    "pin_hash:TEXT",
    "table pos_terminals: id:TEXT:key code:TEXT name:TEXT branch_id:TEXT branch_name:TEXT max_shifts:INTEGER",
    "table pos_terminal_cashiers: id:TEXT:key terminal_id:TEXT cashier_id:TEXT",
    "table pos_shifts: id:TEXT:key branch_id:TEXT branch_name:TEXT terminal_id:TEXT cashier_id:TEXT "
    "opened_at:TEXT opening_cash:INTEGER opening_notes:TEXT status:TEXT closed_at:TEXT closing_cash:INTEGER "
    "closing_notes:TEXT force_closed_by:TEXT",
    "table pos_sales: id:TEXT:key number:TEXT branch_id:TEXT terminal_id:TEXT shift_id:TEXT cashier_id:TEXT "
    "payment_method:TEXT amount_paid:INTEGER change:INTEGER subtotal:INTEGER discount_total:INTEGER "
    "taxable:INTEGER tax:INTEGER total:INTEGER item_count:INTEGER order_discount_type:TEXT "
    "order_discount_value:INTEGER created_at:TEXT",
    "index pos_sales_shift on pos_sales: shift_id",
    "index pos_sales_terminal on pos_sales: terminal_id",
    "table pos_sale_lines: id:TEXT:key sale_id:TEXT position:INTEGER item_id:TEXT variant_id:TEXT name:TEXT "
    "unit_price:INTEGER qty:INTEGER discount_type:TEXT discount_value:INTEGER",
    "index pos_sale_lines_sale on pos_sale_lines: sale_id",
    "table pos_pin_lockouts: cashier_id:TEXT:key failed_count:INTEGER:not-null locked_until:TEXT",
    "table attendance_kiosk_roster: id:TEXT:key person_id:TEXT branch_id:TEXT name:TEXT pin_hash:TEXT "
    "active:INTEGER",
    "table attendance_kiosk_punches: id:TEXT:key person_id:TEXT kind:TEXT at:TEXT device_id:TEXT",
    "table terms_people: id:TEXT:key person_id:TEXT branch_id:TEXT versions:TEXT is_active:INTEGER",
    "table terms_till_accepted: id:TEXT:key person_id:TEXT device_id:TEXT version:TEXT language:TEXT at:TEXT",
});

// The script's own tables and indexes as the database describes them, in creation order.
std::vector<std::string> describeSchema(const SqliteDatabase &database)
{
    std::vector<std::string> schema;
    // Leaves out SQLite's own objects, such as the automatic indexes behind TEXT primary keys, and
    // the replica's tables. In LIKE an underscore matches any character, so the sync prefixes
    // escape it to match a real one. Ordering by rowid gives the order of creation.
    SqliteStatement objects(database.handle(),
                            "SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                            "AND name NOT LIKE '\\_sync\\_%' ESCAPE '\\' AND name NOT LIKE 'sync\\_%' ESCAPE '\\' "
                            "ORDER BY rowid");
    while (objects.step()) {
        const std::string type(objects.utf8At(0));
        const std::string name(objects.utf8At(1));
        std::string line = type + " " + name;
        if (type == "table") {
            line += ":";
            SqliteStatement columns(database.handle(), "SELECT name, type, pk, \"notnull\" FROM pragma_table_info(?)");
            columns.bindText(1, name);
            while (columns.step()) {
                line += " " + std::string(columns.utf8At(0)) + ":" + std::string(columns.utf8At(1));
                // pk is the column's position within the primary key, counted from 1, and 0 for
                // other columns. A key column is marked only as key, even if it is also NOT NULL,
                // so id gives "id:TEXT:key".
                if (columns.intAt(2) != 0)
                    line += ":key";
                else if (columns.intAt(3) != 0)
                    line += ":not-null";
            }
        } else {
            // For an index tbl_name is the table it belongs to, while for a table it just repeats
            // the name.
            line += " on " + std::string(objects.utf8At(2)) + ":";
            // Column order decides which lookups an index can serve, so seqno keeps it: "branch_id
            // item_id" would not equal the reverse.
            SqliteStatement columns(database.handle(), "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
            columns.bindText(1, name);
            while (columns.step())
                line += " " + std::string(columns.utf8At(0));
        }
        schema.push_back(std::move(line));
    }
    return schema;
}

TEST(TillSchemaTest, CreatesTheTablesAndIndexesInOrderWithNoDefaultsOrForeignKeys)
{
    // Declared first so that it is destroyed last: the till closes its database before the
    // directory is removed.
    QTemporaryDir dir;
    ManualClock clock;
    const TestCompany company;
    TestTill till(company, clock, dir.filePath("till.db"));

    EXPECT_EQ(describeSchema(till.database()), expectedSchema);
    // Pairs every table with its columns and counts those with a default. There is no filter on
    // names, so the replica's tables are covered too.
    EXPECT_EQ(till.query("SELECT count(*) FROM sqlite_master m, pragma_table_info(m.name) c "
                         "WHERE m.type = 'table' AND c.dflt_value IS NOT NULL"),
              lines({"0"}));
    // Works the same way with the foreign key list, which has no rows for a table without any.
    EXPECT_EQ(till.query("SELECT count(*) FROM sqlite_master m, pragma_foreign_key_list(m.name) f "
                         "WHERE m.type = 'table'"),
              lines({"0"}));
}

TEST(TillSchemaTest, RunningTheScriptAgainOnAFullDatabaseTouchesNothing)
{
    QTemporaryDir dir;
    ManualClock clock;
    const TestCompany company;
    TestTill till(company, clock, dir.filePath("till.db"));
    // The rows cover a table that stays on the till, one from the catalogue and one that the Head
    // writes. The first INSERT has no column list, so its values follow the table order:
    // cashier_id, failed_count, locked_until.
    till.database().execute("INSERT INTO pos_pin_lockouts VALUES ('c1', 3, NULL);"
                            "INSERT INTO catalog_items (id, name, price) VALUES ('i1', 'Kopi', 18000);"
                            "INSERT INTO terms_people (id, versions, is_active) VALUES ('b1:p1', '[\"draft-1\"]', 1);");
    // Taken after the rows are in and before the script runs again, so any difference later comes
    // from the repeated runs.
    const auto before = describeSchema(till.database());

    till.database().execute(tillSchema());
    till.restart(); // runs the script once more, as every opening does

    EXPECT_EQ(describeSchema(till.database()), before);
    // Fourteen tables are the thirteen of the manifest plus pos_pin_lockouts. A rerun that created
    // something extra would raise the count.
    EXPECT_EQ(till.query("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '%sync%'"),
              lines({"14"}));
    // The four are the stock, shift, terminal and sale line indexes; the automatic ones for the
    // primary keys are filtered out by their sqlite_ prefix.
    EXPECT_EQ(till.query("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' "
                         "AND name NOT LIKE '%sync%'"),
              lines({"4"}));
    // The rows are read last, because a script that dropped and recreated its tables would pass
    // the structure checks and show only here.
    EXPECT_EQ(till.query("SELECT * FROM pos_pin_lockouts"), lines({"c1|3|NULL"}));
    EXPECT_EQ(till.query("SELECT id, name, price FROM catalog_items"), lines({"i1|Kopi|18000"}));
    EXPECT_EQ(till.query("SELECT id, versions, is_active FROM terms_people"), lines({"b1:p1|[\"draft-1\"]|1"}));
}

} // namespace
} // namespace kuvra
