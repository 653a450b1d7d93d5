/*
 * Turns a seed shop into the insert rows a Head would hold, grouped by sync scope. Items and
 * variants go to the company scope, cashiers to their branch's kiosk scope, and terminals, their
 * cashier links and stock to the branch scope. Optional texts pass through setIf(), and PINs are
 * stored only as hashes from cheapPinHash().
 */
#include "till/head_rows.h"

#include "sync/pin_hasher.h"

#include "support/run_task.h"
#include "support/scripted_random.h"

#include <QHash>

#include <optional>

namespace kuvra::testing {

// Hashes each PIN once per process and then answers from the cache, which keeps repeated seeding
// fast. The cache has no lock, so calls belong on one thread.
QString cheapPinHash(const QString &pin)
{
    static QHash<QString, QString> hashes;
    if (!hashes.contains(pin)) {
        ScriptedRandom random;
        hashes.insert(pin, runTask(PinHasher(8, 1).hash(pin, random)));
    }
    return hashes.value(pin);
}

namespace {

// Leaves the column out altogether when there is no value, instead of writing a null or an empty
// text.
void setIf(SyncColumns &columns, const char *name, const std::optional<QString> &value)
{
    if (value)
        columns.emplace(name, *value);
}

} // namespace

std::map<SyncScope, std::vector<LocalWrite>> headRowsOf(const PosSeedShop &shop)
{
    std::map<SyncScope, std::vector<LocalWrite>> rows;
    // Creates the company scope even for a shop without items.
    auto &catalogue = rows[SyncScope::company()];
    for (const PosSeedItem &item : shop.items) {
        SyncColumns columns{{"name", item.name}, {"price", item.price}, {"is_active", item.active}};
        setIf(columns, "sku", item.sku);
        setIf(columns, "category", item.category);
        setIf(columns, "unit", item.unit);
        setIf(columns, "image_url", item.imageUrl);
        catalogue.push_back({"catalog_items", item.id, ChangeOp::insert, columns});
        for (const PosSeedVariant &variant : item.variants) {
            SyncColumns own{{"item_id", item.id}, {"name", variant.name}, {"price", variant.price}, {"is_active", variant.active}};
            setIf(own, "sku", variant.sku);
            setIf(own, "barcode", variant.barcode);
            catalogue.push_back({"catalog_item_variants", variant.id, ChangeOp::insert, own});
        }
    }
    for (const PosSeedCashier &cashier : shop.cashiers) {
        // The person id is derived from the cashier's: "c-ani" becomes "p-c-ani". A kiosk roster
        // that means the same person has to use that form.
        rows[SyncScope::kiosk(cashier.branchId)].push_back(
            {"pos_cashiers",
             cashier.id,
             ChangeOp::insert,
             {{"person_id", "p-" + cashier.id},
              {"branch_id", cashier.branchId},
              {"name", cashier.name},
              {"role", nameOf(cashier.role)},
              {"is_active", cashier.active},
              {"pin_hash", cheapPinHash(cashier.pin)}}});
    }
    for (const PosSeedTerminal &entry : shop.terminals) {
        const Terminal &terminal = entry.terminal;
        auto &branch = rows[SyncScope::branch(terminal.branchId)];
        branch.push_back({"pos_terminals",
                          terminal.id,
                          ChangeOp::insert,
                          {{"code", terminal.code},
                           {"name", terminal.name},
                           {"branch_id", terminal.branchId},
                           {"branch_name", terminal.branchName},
                           {"max_shifts", terminal.maxShifts}}});
        // The link's row id joins both ids with a colon, so each pair of terminal and cashier has
        // its own row.
        for (const QString &cashierId : entry.cashierIds)
            branch.push_back({"pos_terminal_cashiers",
                              terminal.id + ":" + cashierId,
                              ChangeOp::insert,
                              {{"terminal_id", terminal.id}, {"cashier_id", cashierId}}});
    }
    // Counts across all branches, so no two stock rows share an id: the first is "stocktake-1",
    // the next "stocktake-2".
    int movement = 0;
    for (const PosSeedStock &stock : shop.stock) {
        // Stock is written as a movement whose delta is the opening count. Without a variant the
        // item's id stands in, so 50 of "i-teh" has "i-teh" in both columns.
        rows[SyncScope::branch(stock.branchId)].push_back(
            {"catalog_stock_movements",
             QStringLiteral("stocktake-%1").arg(++movement),
             ChangeOp::insert,
             {{"branch_id", stock.branchId},
              {"item_id", stock.itemId},
              {"variant_id", stock.variantId.value_or(stock.itemId)},
              {"delta", stock.units},
              {"reason", QStringLiteral("stocktake")}}});
    }
    return rows;
}

} // namespace kuvra::testing
