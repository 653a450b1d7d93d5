/*
 * Tests the product list that follows the store, the categories and filtered list derived from it,
 * and the lookup by code. Providers are read from a fake till, whose store the tests change
 * directly. Values from the store arrive through the event loop, so tests spin until they are
 * there; a change of the filter is visible in the derived list at once, with no spinning between.
 */
#include "pos_fakes/fake_till.h"
#include "support/run_task.h"

#include "pos/application/pos_products.h"
#include "pos/application/product_filter.h"
#include "pos/domain/pos_failure.h"

#include "pos_fakes/pos_printers.h"

#include <gtest/gtest.h>

namespace kuvra::testing {
namespace {

// Keeps the order of the list, so comparing names checks the sorting as well as the contents.
QStringList namesOf(const QList<PosProduct> &products)
{
    QStringList names;
    for (const PosProduct &product : products)
        names.append(product.name);
    return names;
}

TEST(PosProducts, TheBranchsActiveProductsLiveFromTheStore)
{
    FakeTill till;
    PosProducts &products = till.get(posProductsProvider);
    // The event loop has not run since the provider was first read, so no list can have arrived
    // yet.
    EXPECT_TRUE(products.state().isLoading());
    ASSERT_TRUE(spinUntil([&] { return products.state().hasValue(); }));
    EXPECT_EQ(namesOf(products.state().value()), QStringList({"Kopi Susu Besar", "Kopi Susu Kecil", "Roti Bakar"}));

    // The product at index 2 is Roti Bakar, as the list above shows. The change goes into the
    // store only and must reach the provider by itself.
    till.store->setStock(seed::branch, seed::roti, std::nullopt, 7);
    ASSERT_TRUE(spinUntil([&] { return products.latest()[2].stock == 7; }));

    // A refresh subscribes again; the last list stays for the derived values meanwhile.
    products.refresh();
    // State goes back to loading while latest() still holds the three products, so a refresh does
    // not empty the screen.
    EXPECT_TRUE(products.state().isLoading());
    EXPECT_EQ(products.latest().size(), 3);
    ASSERT_TRUE(spinUntil([&] { return products.state().hasValue(); }));
}

TEST(PosProducts, InactiveProductsAreLeftOutInTheStoresOrder)
{
    FakeTill till;
    PosProducts &products = till.get(posProductsProvider);
    ASSERT_TRUE(spinUntil([&] { return products.state().hasValue(); }));
    const PosProduct teh{.id = "i-teh", .name = "Teh", .active = false};
    const PosProduct air{.id = "i-air", .name = "Air", .active = true};
    const PosProduct es{.id = "i-es", .name = "Es", .active = true};
    // Without the inactive Teh the pushed order es, teh, air leaves es, air. Sorting by name would
    // put Air first, so this tells the two orders apart.
    till.store->pushProducts({es, teh, air});
    // The opening list has three products, so a size of two can only be the pushed list.
    ASSERT_TRUE(spinUntil([&] { return products.latest().size() == 2; }));
    EXPECT_EQ(products.state().value(), (QList<PosProduct>{es, air}));
}

TEST(PosProducts, AStreamThatFailsFirstLeavesEveryDerivedListEmpty)
{
    FakeTill till;
    // Set before the provider is first read, so the error comes first and there is no earlier list
    // to fall back on.
    till.store->failWatchers(std::make_exception_ptr(StateError("database is locked")));
    PosProducts &products = till.get(posProductsProvider);
    ASSERT_TRUE(spinUntil([&] { return products.state().hasError(); }));
    // The derived providers answer with empty lists here instead of passing the error on.
    EXPECT_TRUE(till.get(posCategoriesProvider).value().isEmpty());
    EXPECT_TRUE(till.get(filteredProductsProvider).value().isEmpty());
    EXPECT_EQ(findByCode(products.latest(), "8990003"), std::nullopt);
}

TEST(ProductFilter, CategoriesAreSortedByCharacterCodesAndTheFilterKeepsTextAndCategory)
{
    PosSeedShop shop = PosSeedShop::standard();
    // Two categories differ only in the case of their first letter, Tas has none, and the items
    // are not in name order.
    shop.items = {
        {.id = "a", .name = "Es Teh", .price = 5000, .category = "Minuman"},
        {.id = "b", .name = "Nasi Goreng", .price = 20000, .sku = "NG-1", .category = "makanan"},
        {.id = "c", .name = "Mie Goreng", .price = 18000, .barcode = "899", .category = "Makanan"},
        {.id = "d", .name = "Kerupuk", .price = 2000, .category = "Makanan"},
        {.id = "e", .name = "Tas", .price = 1000},
    };
    FakeTill till(shop);

    PosCategories &categories = till.get(posCategoriesProvider);
    FilteredProducts &filtered = till.get(filteredProductsProvider);
    ProductFilterController &filter = till.get(productFilterProvider);
    ASSERT_TRUE(spinUntil([&] { return !categories.value().isEmpty(); }));
    // Capital M has a lower character code than small m, so makanan comes last; sorting without
    // regard to case would put it beside Makanan. Tas adds no entry.
    EXPECT_EQ(categories.value(), QStringList({"Makanan", "Minuman", "makanan"}));
    EXPECT_EQ(namesOf(filtered.value()), QStringList({"Es Teh", "Kerupuk", "Mie Goreng", "Nasi Goreng", "Tas"}));

    // Categories match exactly, which leaves out Nasi Goreng with its small-letter makanan.
    filter.selectCategory("Makanan");
    EXPECT_EQ(namesOf(filtered.value()), QStringList({"Kerupuk", "Mie Goreng"}));
    // Matching ignores the outer spaces and the case, and the chosen category still applies, so
    // only one of the two Goreng dishes is left.
    filter.search("  GORENG ");
    EXPECT_EQ(filter.filter()->query, "  GORENG ") << "kept as typed";
    EXPECT_EQ(namesOf(filtered.value()), QStringList({"Mie Goreng"}));
    // Clearing the category keeps the query, so both Goreng dishes show.
    filter.selectCategory(std::nullopt);
    EXPECT_EQ(filter.filter()->query, "  GORENG ");
    EXPECT_EQ(namesOf(filtered.value()), QStringList({"Mie Goreng", "Nasi Goreng"}));
    // The query is also matched against the SKU, here NG-1, again ignoring case.
    filter.search("ng-1");
    EXPECT_EQ(namesOf(filtered.value()), QStringList({"Nasi Goreng"}));
}

TEST(FindByCode, TheFirstExactBarcodeOrSkuInListOrder)
{
    const QList<PosProduct> products{
        {.id = "a", .name = "A", .sku = "123"},
        {.id = "b", .name = "B", .barcode = "123"},
        {.id = "c", .name = "C", .sku = "x-9", .barcode = "899"},
    };
    // 123 is the SKU of a and the barcode of b, and a wins by coming first in the list. Outer
    // spaces are trimmed, so " 899 " finds c. Unlike the search, case counts (X-9 misses x-9) and
    // a part such as 89 is not enough. Empty and blank codes find nothing, though some products
    // lack a barcode or SKU.
    struct Case {
        const char *code;
        std::optional<QString> found;
    } cases[] = {
        {"123", "a"}, {" 899 ", "c"}, {"X-9", std::nullopt}, {"x-9", "c"}, {"89", std::nullopt}, {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const auto found = findByCode(products, c.code);
        EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.found);
    }
}

} // namespace
} // namespace kuvra::testing
