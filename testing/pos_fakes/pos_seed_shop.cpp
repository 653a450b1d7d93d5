/*
 * Builds the fixed shop that the repository contract takes its expected numbers from, using the
 * ids and cashiers of the seed namespace so tests can refer to the same records. Changing a price,
 * stock count, PIN or assignment here changes what those tests must expect.
 */
#include "pos_fakes/pos_seed_shop.h"

namespace kuvra::testing {

PosSeedShop PosSeedShop::standard()
{
    using namespace seed;
    PosSeedShop shop;
    shop.branchId = branch;
    shop.terminalId = terminal;
    // Fajar is assigned here although he is inactive, so only his active flag keeps him from
    // signing in.
    shop.terminals = {
        {{terminal, "TRM-482", "Kasir Depan", branch, branchName, 1},
         {ani.id, budi.id, citra.id, dewi.id, eko.id, fajar.id}},
        {{secondTerminal, "TRM-593", "Kasir Belakang", branch, branchName, 2}, {ani.id, budi.id, gita.id}},
        {{otherBranchTerminal, "TRM-641", "Kasir Dua", otherBranch, "Cabang Dua", 1}, {}},
    };
    shop.cashiers = {
        {ani.id, ani.name, ani.role, "1111", branch},
        {budi.id, budi.name, budi.role, "2222", branch},
        {citra.id, citra.name, citra.role, "3333", branch},
        {dewi.id, dewi.name, dewi.role, "4444", branch},
        {eko.id, eko.name, eko.role, "1111", branch},
        {fajar.id, fajar.name, fajar.role, "5555", branch, false},
        {gita.id, gita.name, gita.role, "6666", branch},
    };
    shop.items = {
        {.id = kopi,
         .name = "Kopi Susu",
         .price = 18000,
         .category = "Minuman",
         .unit = "gelas",
         .variants = {{kopiKecil, "Kecil", 15000, "KS-S", "8990001"},
                      {kopiBesar, "Besar", 20000, "KS-L", "8990002"},
                      {"v-kopi-x", "Jumbo", 25000, "KS-X", "8990009", false}}},
        {.id = roti, .name = "Roti Bakar", .price = 12000, .sku = "RB-01", .category = "Makanan"},
        {.id = teh, .name = "Teh Manis", .price = 8000, .sku = "TM-01", .category = "Minuman", .active = false},
    };
    // The inactive Jumbo and Teh Manis have stock on purpose of the checks: their absence from the
    // product list cannot then be put down to an empty shelf.
    shop.stock = {
        {branch, kopi, kopiKecil, 5},
        {branch, kopi, kopiBesar, 2},
        {branch, kopi, "v-kopi-x", 9},
        {branch, roti, std::nullopt, 3},
        {branch, teh, std::nullopt, 10},
        {otherBranch, roti, std::nullopt, 50},
    };
    return shop;
}

} // namespace kuvra::testing
