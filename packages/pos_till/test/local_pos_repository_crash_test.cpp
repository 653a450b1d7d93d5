// A till selling on its real encrypted file, killed with SIGKILL in the middle of the stream:
// every sale the store had answered for is there, whole, and asking again stores nothing twice.
#include "till_shop.h"

#include "pos_fakes/pos_repository_contract.h"
#include "support/killed_child.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra::testing {
namespace {

using contract::saleDraft;
using contract::saleLine;

QString saleId(std::int64_t n) { return QStringLiteral("crash-%1").arg(n, 6, 10, QLatin1Char('0')); }

PosSeedShop plentyOfBread()
{
    PosSeedShop shop = PosSeedShop::standard();
    shop.stock.append({seed::branch, seed::roti, std::nullopt, 1'000'000});
    return shop;
}

// The till as it opens its file again after a restart.
struct ReopenedTill {
    explicit ReopenedTill(const QString &path)
        : till(TillShop::company(), clock, path, tillDevice(TillShop::company(), seed::terminal),
               {SyncScope::company(), SyncScope::branch("b1"), SyncScope::kiosk("b1"), SyncScope::branch("b2")}),
          repository("b1", till.database(), till.replica(), seed::terminal, clock)
    {
    }

    ManualClock clock{1'767'225'600'000 + 3'600'000};
    TestTill till;
    LocalPosRepository repository;
};

// Sells one loaf after another, each a sale of its own, and reports each sale once createSale has
// given it back.
void sellUntilKilled(const QString &path, const Shift &shift, const ReportDone &report)
{
    ReopenedTill till(path);
    for (std::int64_t n = 1;; ++n) {
        till.clock.advance(std::chrono::milliseconds(1));
        runTask(till.repository.createSale(saleDraft(shift, saleId(n), {saleLine(seed::roti, std::nullopt, 12000, 1)})));
        report(n);
    }
}

TEST(LocalPosRepositoryCrash, AKilledTillKeepsEverySaleItAnsweredForAndStoresNoneTwice)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("till.db");
    Shift shift;
    {
        TillShop shop(plentyOfBread(), path);
        shift = runTask(shop.repository->openShift(seed::branch, seed::ani, "", 0, seed::terminal));
    }

    const KilledChild seller = runUntilKilled([&](const ReportDone &report) { sellUntilKilled(path, shift, report); }, 40);
    ASSERT_TRUE(seller.killed) << "the till ended by itself with " << seller.exitCode;
    const std::int64_t answered = seller.lastReported;
    ASSERT_GE(answered, 40);

    ReopenedTill till(path);
    EXPECT_EQ(till.till.query("PRAGMA cipher_integrity_check"), std::vector<std::string>{});
    EXPECT_EQ(till.till.query("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    // The sale in flight is there whole or not at all, with its line and movement.
    const std::vector<std::string> sales = till.till.query("SELECT count(*) FROM pos_sales");
    ASSERT_EQ(sales.size(), 1u);
    const std::int64_t stored = std::stoll(sales[0]);
    EXPECT_GE(stored, answered);
    EXPECT_LE(stored, answered + 1);
    EXPECT_EQ(till.till.query("SELECT count(*) FROM pos_sales s JOIN pos_sale_lines l ON l.sale_id = s.id"
                              " JOIN catalog_stock_movements m ON m.id = l.id AND m.reference_id = s.id"),
              std::vector<std::string>{std::to_string(stored)});
    EXPECT_EQ(till.till.query("SELECT count(*), sum(seq_to - seq_from + 1) FROM _sync_batches WHERE author = 'pos-0a4820'"),
              std::vector<std::string>{std::to_string(stored + 1) + "|" + std::to_string(3 * stored + 1)});
    // The stock book stood or fell with each sale's movements.
    EXPECT_EQ(till.till.query(stockBookSql), till.till.query(stockSumsSql));
    std::vector<std::string> answeredSales;
    for (std::int64_t n = 1; n <= answered; ++n)
        answeredSales.push_back(saleId(n).toStdString() + "|" + posSaleNumber("TRM-482", n).toStdString() + "|-1");
    EXPECT_EQ(till.till.query("SELECT s.id, s.number, m.delta FROM pos_sales s JOIN catalog_stock_movements m"
                              " ON m.reference_id = s.id ORDER BY s.id LIMIT "
                              + std::to_string(answered)),
              answeredSales);

    // Asking again for the last sale answered and for the one in flight stores each once.
    const SaleDraft last = saleDraft(shift, saleId(answered), {saleLine(seed::roti, std::nullopt, 12000, 1)});
    const SaleDraft inFlight = saleDraft(shift, saleId(answered + 1), {saleLine(seed::roti, std::nullopt, 12000, 1)});
    EXPECT_EQ(runTask(till.repository.createSale(last)).number, posSaleNumber("TRM-482", answered));
    EXPECT_EQ(runTask(till.repository.createSale(inFlight)).number, posSaleNumber("TRM-482", answered + 1));
    EXPECT_EQ(till.till.query("SELECT id, count(*) FROM pos_sales WHERE id IN ('" + saleId(answered).toStdString() + "', '"
                              + saleId(answered + 1).toStdString() + "') GROUP BY id"),
              (std::vector<std::string>{saleId(answered).toStdString() + "|1", saleId(answered + 1).toStdString() + "|1"}));
    EXPECT_EQ(till.till.query("SELECT count(*) FROM pos_sales"), std::vector<std::string>{std::to_string(answered + 1)});
    EXPECT_EQ(till.till.query("SELECT sum(delta) FROM catalog_stock_movements WHERE item_id = 'i-roti' AND branch_id = 'b1'"),
              std::vector<std::string>{std::to_string(1'000'003 - answered - 1)});
    EXPECT_EQ(till.till.query(stockBookSql), till.till.query(stockSumsSql));
}

} // namespace
} // namespace kuvra::testing
