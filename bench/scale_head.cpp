// The test Head of the scale benchmark, in a process of its own so that what it keeps of a year's
// sales is not counted as the till's memory. It holds a shop of 5,000 products (3,000 items
// without variants and 1,000 with two), each with a million in stock at branch b1, and one cashier;
// it writes "port N" on its standard output once it listens, and serves until it is killed.
#include "fixtures/test_company.h"
#include "head/sync_peer.h"
#include "head/test_head.h"
#include "pos_till/till_manifest.h"
#include "scale_clock.h"

#include <QCoreApplication>

#include <cstdio>

namespace kuvra {
namespace {

// The process fills a peer with the shop's rows, puts a TestHead in front of it and then runs the
// event loop. Rows are gathered in memory first and written in slices, the catalogue to the
// company's scope, stock to the branch's and the cashier to the kiosk's. The port is announced
// last, so whoever waits for that line finds a complete shop.
const SyncScope branch = SyncScope::branch("b1");
const SyncScope kiosk = SyncScope::kiosk("b1");
// The till benchmark draws its products from constants of its own with the same values: numbers 0
// to 2,999 are plain items and 3,000 to 3,999 have variants. Change both places together, or sales
// will name products that were not seeded.
constexpr int plainItems = 3000;
constexpr int itemsWithVariants = 1000;
constexpr std::size_t rowsPerBatch = 500;

// Writes the rows in order, at most rowsPerBatch to a call. The 6,000 catalogue rows take twelve
// calls and the 5,000 stock rows ten; an empty list writes nothing.
void writeInBatches(testing::SyncPeer &peer, const testing::TestDevice &head, const SyncScope &scope,
                    const std::vector<LocalWrite> &rows, std::int64_t nowMs)
{
    for (std::size_t from = 0; from < rows.size(); from += rowsPerBatch) {
        const auto end = rows.begin() + std::ptrdiff_t(std::min(rows.size(), from + rowsPerBatch));
        peer.write(head, scope, std::vector<LocalWrite>(rows.begin() + std::ptrdiff_t(from), end), nowMs);
    }
}

void seedShop(testing::SyncPeer &peer, const testing::TestCompany &company, std::int64_t nowMs)
{
    std::vector<LocalWrite> catalogue;
    std::vector<LocalWrite> stock;
    // The key is the variant's id or, for an item without variants, the item's own id, which then
    // also fills variant_id. It keeps the movement ids distinct too.
    const auto stockOf = [&](const QString &item, const QString &key) {
        stock.push_back({"catalog_stock_movements", "stocktake-" + key, ChangeOp::insert,
                         {{"branch_id", QStringLiteral("b1")}, {"item_id", item}, {"variant_id", key},
                          {"delta", std::int64_t{1'000'000}}, {"reason", QStringLiteral("stocktake")}}});
    };
    for (int i = 0; i < plainItems + itemsWithVariants; ++i) {
        // Numbers are padded to five digits, so 7 becomes item-00007; the till benchmark builds
        // its ids in the same form.
        const QString id = QStringLiteral("item-%1").arg(i, 5, 10, QLatin1Char('0'));
        catalogue.push_back({"catalog_items", id, ChangeOp::insert,
                             {{"name", QStringLiteral("Produk %1").arg(i)}, {"sku", QStringLiteral("SKU-%1").arg(i)},
                              {"price", std::int64_t(1000 + i)}, {"category", QStringLiteral("Kategori %1").arg(i % 12)},
                              {"unit", QStringLiteral("pcs")}, {"is_active", true}}});
        if (i < plainItems) {
            stockOf(id, id);
            continue;
        }
        for (int v = 0; v < 2; ++v) {
            const QString variant = id + QStringLiteral("-v%1").arg(v);
            // For i = 3000 and v = 1 the id is item-03000-v1, the barcode 8990030001 and the price
            // 5,001, the price the till benchmark charges for that variant.
            catalogue.push_back({"catalog_item_variants", variant, ChangeOp::insert,
                                 {{"item_id", id}, {"name", v == 0 ? QStringLiteral("Kecil") : QStringLiteral("Besar")},
                                  {"sku", QStringLiteral("SKU-%1-%2").arg(i).arg(v)},
                                  {"barcode", QStringLiteral("899%1%2").arg(i, 6, 10, QLatin1Char('0')).arg(v)},
                                  {"price", std::int64_t(2000 + i + v)}, {"is_active", true}}});
            stockOf(id, variant);
        }
    }
    writeInBatches(peer, company.head, SyncScope::company(), catalogue, nowMs);
    writeInBatches(peer, company.head, branch, stock, nowMs);
    peer.write(company.head, kiosk,
               {{"pos_cashiers", "c-ani", ChangeOp::insert,
                 {{"person_id", QStringLiteral("p-ani")}, {"branch_id", QStringLiteral("b1")}, {"name", QStringLiteral("Ani")},
                  {"role", QStringLiteral("cashier")}, {"is_active", true}}}},
               nowMs);
}

} // namespace
} // namespace kuvra

int main(int argc, char *argv[])
{
    using namespace kuvra;
    QCoreApplication app(argc, argv);
    bench::ScaleClock clock;
    static const testing::TestCompany company;
    testing::SyncPeer peer(company, tillManifest());
    peer.scopes = {SyncScope::company(), branch, kiosk};
    seedShop(peer, company, clock.nowMs());
    testing::TestHead head(company, clock);
    head.presenting = &company.branchHead;
    head.sync = &peer;
    std::printf("port %u\n", unsigned(head.port()));
    // Standard output is fully buffered when it goes to a pipe, so without the flush the parent
    // process would keep waiting for the line.
    std::fflush(stdout);
    return app.exec();
}
