/*
 * Supplies the SQL script that creates the till's tables and indexes; running it is left to the
 * caller. IF NOT EXISTS makes a second run harmless to stored data, but also means that a column
 * added here does not reach a table that already exists. The column types only steer how SQLite
 * stores a value: an INTEGER column turns the text 12 into a number yet keeps the text abc as it
 * is. Readers such as TillRows therefore check the stored type of what they read.
 */
#include "till_schema.h"

namespace kuvra {

// Ids, names, codes, enumeration names and UTC times are TEXT; money, quantities, counts and
// flags (1 or 0) are INTEGER. No defaults and no foreign keys: rows arrive from the Head in any
// order and carry every value they mean to set.
const std::string &tillSchema()
{
    // The script holds many statements, so it must be run as a whole script, since a single SQLite
    // prepare compiles only the first one. The indexes on shift_id and sale_id serve the lookups
    // in TillRows that sum a shift's sales and load a sale's lines; without them each lookup would
    // scan the full table.
    static const std::string script = R"sql(
CREATE TABLE IF NOT EXISTS catalog_items (
  id TEXT PRIMARY KEY, name TEXT, sku TEXT, price INTEGER, category TEXT, unit TEXT, image_url TEXT,
  is_active INTEGER);
CREATE TABLE IF NOT EXISTS catalog_item_variants (
  id TEXT PRIMARY KEY, item_id TEXT, name TEXT, sku TEXT, barcode TEXT, price INTEGER, is_active INTEGER);
CREATE TABLE IF NOT EXISTS catalog_stock_movements (
  id TEXT PRIMARY KEY, branch_id TEXT, item_id TEXT, variant_id TEXT, delta INTEGER, reason TEXT,
  reference_type TEXT, reference_id TEXT, created_at TEXT);
CREATE INDEX IF NOT EXISTS catalog_stock_movements_stock ON catalog_stock_movements (branch_id, item_id);
CREATE TABLE IF NOT EXISTS pos_cashiers (
  id TEXT PRIMARY KEY, person_id TEXT, branch_id TEXT, name TEXT, role TEXT, is_active INTEGER, pin_hash TEXT);
CREATE TABLE IF NOT EXISTS pos_terminals (
  id TEXT PRIMARY KEY, code TEXT, name TEXT, branch_id TEXT, branch_name TEXT, max_shifts INTEGER);
CREATE TABLE IF NOT EXISTS pos_terminal_cashiers (
  id TEXT PRIMARY KEY, terminal_id TEXT, cashier_id TEXT);
CREATE TABLE IF NOT EXISTS pos_shifts (
  id TEXT PRIMARY KEY, branch_id TEXT, branch_name TEXT, terminal_id TEXT, cashier_id TEXT, opened_at TEXT,
  opening_cash INTEGER, opening_notes TEXT, status TEXT, closed_at TEXT, closing_cash INTEGER,
  closing_notes TEXT, force_closed_by TEXT);
CREATE TABLE IF NOT EXISTS pos_sales (
  id TEXT PRIMARY KEY, number TEXT, branch_id TEXT, terminal_id TEXT, shift_id TEXT, cashier_id TEXT,
  payment_method TEXT, amount_paid INTEGER, change INTEGER, subtotal INTEGER, discount_total INTEGER,
  taxable INTEGER, tax INTEGER, total INTEGER, item_count INTEGER, order_discount_type TEXT,
  order_discount_value INTEGER, created_at TEXT);
CREATE INDEX IF NOT EXISTS pos_sales_shift ON pos_sales (shift_id);
CREATE INDEX IF NOT EXISTS pos_sales_terminal ON pos_sales (terminal_id);
CREATE TABLE IF NOT EXISTS pos_sale_lines (
  id TEXT PRIMARY KEY, sale_id TEXT, position INTEGER, item_id TEXT, variant_id TEXT, name TEXT,
  unit_price INTEGER, qty INTEGER, discount_type TEXT, discount_value INTEGER);
CREATE INDEX IF NOT EXISTS pos_sale_lines_sale ON pos_sale_lines (sale_id);
CREATE TABLE IF NOT EXISTS pos_pin_lockouts (
  cashier_id TEXT PRIMARY KEY, failed_count INTEGER NOT NULL, locked_until TEXT);
CREATE TABLE IF NOT EXISTS attendance_kiosk_roster (
  id TEXT PRIMARY KEY, person_id TEXT, branch_id TEXT, name TEXT, pin_hash TEXT, active INTEGER);
CREATE TABLE IF NOT EXISTS attendance_kiosk_punches (
  id TEXT PRIMARY KEY, person_id TEXT, kind TEXT, at TEXT, device_id TEXT);
CREATE TABLE IF NOT EXISTS terms_people (
  id TEXT PRIMARY KEY, person_id TEXT, branch_id TEXT, versions TEXT, is_active INTEGER);
CREATE TABLE IF NOT EXISTS terms_till_accepted (
  id TEXT PRIMARY KEY, person_id TEXT, device_id TEXT, version TEXT, language TEXT, at TEXT);
)sql";
    // The string is static, so callers may keep the reference.
    return script;
}

} // namespace kuvra
