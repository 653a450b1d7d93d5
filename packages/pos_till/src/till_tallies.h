#pragma once

namespace kuvra {

class SqliteDatabase;

// The till's running tallies, kept beside the tables they count so that what the counter reads
// costs the same after a year of sales as on the first day. Local tables only: they are in no
// manifest, never travel and change nothing that is stored for the replication engine.
//
// - pos_stock_on_hand: per branch, item and variant key (the variant's id, or the item's own id
//   for an item without variants) the sum of the integer deltas of catalog_stock_movements, kept
//   as two halves (stock_high * 2^32 + stock_low) that no history can overflow, so that no
//   statement ever fails on it; and how many movements of that key hold a delta that is not an
//   integer. A reader leaves out a product whose stock passes the 64-bit range.
// - pos_product_marks: per item id, the number of the last change that touched the item, its
//   variants or its stock movements; numbers only grow. A reader that remembers the highest
//   number it has seen reads again only the items marked after it.
//
// - pos_terminal_sales: per terminal id, how many pos_sales rows name it and the greatest of their
//   created_at values (compared as SQLite compares them; none when no sale has one).
//
// - pos_variants_of_item: an index of catalog_item_variants by item, so that reading the products
//   of a few items (a sale's, or those marked since the last read) finds their variants rather
//   than going through every variant of the catalogue.
//
// Triggers on the catalogue and sales tables keep them in the same transaction as every write of those
// tables, whichever connection makes it: a sale, a received batch, a snapshot install or a
// rebase. So they stand or fall with the rows, across crashes too.
//
// Creates the tables and triggers when missing and, in the same transaction, fills them from the
// rows already stored. Running it again changes nothing.
void ensureTillTallies(SqliteDatabase &database);

} // namespace kuvra
