/*
 * Builds the demo shop's fixed data for one branch: cashiers, goods, opening stock and the kiosk
 * roster. demoShop() gives the plain shop, and demoHeadRows() has headRowsOf() turn it into insert
 * rows by sync scope before adding the roster. The parts are tied together by ids, so a changed
 * item, variant or cashier id has to change wherever it is repeated.
 */
#include "demo_shop.h"

#include "till/head_rows.h"

namespace kuvra::testing {
namespace {

const QString branch = QStringLiteral("b1");

} // namespace

PosSeedShop demoShop()
{
    PosSeedShop shop;
    shop.branchId = branch;
    // The PINs differ from one another because a till can look a cashier up by PIN alone.
    shop.cashiers = {
        {"c-ani", "Ani", CashierRole::cashier, "1111", branch},
        {"c-budi", "Budi", CashierRole::senior, "2222", branch},
        {"c-citra", "Citra", CashierRole::manager, "3333", branch},
    };
    shop.items = {
        {.id = "i-kopi",
         .name = "Kopi Susu",
         .price = 18000,
         .category = "Minuman",
         .unit = "gelas",
         .variants = {{"v-kopi-kecil", "Kecil", 15000, "KS-S", "8990001"},
                      {"v-kopi-besar", "Besar", 20000, "KS-L", "8990002"}}},
        {.id = "i-teh", .name = "Es Teh Manis", .price = 8000, .sku = "TM-01", .category = "Minuman", .unit = "gelas"},
        {.id = "i-air", .name = "Air Mineral", .price = 5000, .sku = "AM-01", .category = "Minuman", .unit = "botol"},
        {.id = "i-nasi", .name = "Nasi Goreng", .price = 25000, .sku = "NG-01", .category = "Makanan", .unit = "porsi"},
        {.id = "i-roti", .name = "Roti Bakar", .price = 12000, .sku = "RB-01", .category = "Makanan", .unit = "porsi"},
        {.id = "i-pisang", .name = "Pisang Goreng", .price = 10000, .sku = "PG-01", .category = "Camilan", .unit = "porsi"},
    };
    // Goods with variants are counted per variant. The others pass nullopt, for which headRowsOf()
    // writes the item's own id as the variant id.
    shop.stock = {
        {branch, "i-kopi", "v-kopi-kecil", 40},
        {branch, "i-kopi", "v-kopi-besar", 30},
        {branch, "i-teh", std::nullopt, 50},
        {branch, "i-air", std::nullopt, 100},
        {branch, "i-nasi", std::nullopt, 20},
        {branch, "i-roti", std::nullopt, 25},
        {branch, "i-pisang", std::nullopt, 30},
    };
    return shop;
}

QList<DemoKioskPerson> demoKioskRoster()
{
    // The cashiers' person ids are those their cashier rows carry.
    return {
        {"r-ani", "p-c-ani", "Ani", "4111"},
        {"r-budi", "p-c-budi", "Budi", "4222"},
        {"r-citra", "p-c-citra", "Citra", "4333"},
        {"r-dodi", "p-dodi", "Dodi", "4444"},
    };
}

std::map<SyncScope, std::vector<LocalWrite>> demoHeadRows()
{
    std::map<SyncScope, std::vector<LocalWrite>> rows = headRowsOf(demoShop());
    // This scope already holds the cashier rows from headRowsOf(), so the roster is appended to
    // them and must not replace them.
    auto &kiosk = rows[SyncScope::kiosk(branch)];
    for (const DemoKioskPerson &person : demoKioskRoster()) {
        kiosk.push_back({"attendance_kiosk_roster",
                         person.rowId,
                         ChangeOp::insert,
                         {{"person_id", person.personId},
                          {"branch_id", branch},
                          {"name", person.name},
                          {"pin_hash", cheapPinHash(person.pin)},
                          {"active", true}}});
    }
    return rows;
}

} // namespace kuvra::testing
