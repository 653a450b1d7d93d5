// Sales recorded through the till's store (checks against a 5,000-product catalogue, the receipt
// number, one signed replica batch of five rows, the sale read back) against the same five rows
// per sale inserted with prepared statements, one transaction each, in the same kind of database.
#include "pos_till/local_pos_repository.h"
#include "pos_till/till_manifest.h"
#include "sync/access_policy.h"
#include "sync/clock.h"
#include "sync/replica.h"
#include "sync/signing.h"
#include "sync/sqlite_database.h"
#include "sync/sqlite_store.h"
#include "till_setup.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace kuvra {
namespace {

using bench::finished;
using bench::openTillDatabase;
using bench::secondsSince;

// The index alone tells an item's kind: 0 to 2999 have no variants, 3000 to 3999 have two.
// seedShop and linesOf both rely on this split.
constexpr int plainItems = 3000;
constexpr int itemsWithVariants = 1000; // two variants each: 5,000 products in all
// Each round records this many sales on both sides, numbered from 0 to 1999.
constexpr int salesPerRound = 2000;
// The SQL texts below spell this id and the terminal's as literals, so a change here has to be
// made there too.
const QString branch = QStringLiteral("b1");
const QString terminal = QStringLiteral("pos-0a4820");

// The catalogue the Head would have sent, written straight into the till's tables, with plenty of
// stock for every product; and this terminal with one cashier.
void seedShop(SqliteDatabase &database)
{
    // One transaction holds the whole seeding, about 11,000 rows, so that SQLite does not commit
    // after each insert. The COMMIT stands at the end of the last execute.
    database.execute("BEGIN");
    SqliteStatement item(database.handle(), "INSERT INTO catalog_items (id, name, sku, price, category, unit, is_active)"
                                            " VALUES (?, ?, ?, ?, 'Makanan', 'pcs', 1)");
    SqliteStatement variant(database.handle(), "INSERT INTO catalog_item_variants (id, item_id, name, sku, barcode, price,"
                                               " is_active) VALUES (?, ?, ?, ?, ?, ?, 1)");
    // A round sells at most 2 of a product per sale, so 4,000 at the very most, and a stock of
    // 1,000,000 cannot run out.
    SqliteStatement stock(database.handle(), "INSERT INTO catalog_stock_movements (id, branch_id, item_id, variant_id,"
                                             " delta, reason) VALUES (?, 'b1', ?, ?, 1000000, 'stocktake')");
    for (int i = 0; i < plainItems + itemsWithVariants; ++i) {
        // Padded to five digits, so item 7 is item-00007. linesOf builds its product ids by the
        // same pattern and has to stay in step.
        const QString id = QStringLiteral("item-%1").arg(i, 5, 10, QLatin1Char('0'));
        item.bindText(1, id).bindText(2, QStringLiteral("Produk %1").arg(i)).bindText(3, QStringLiteral("SKU-%1").arg(i)).bindInt(4, 1000 + i);
        item.run();
        item.reset();
        const int variants = i < plainItems ? 0 : 2;
        for (int v = 0; v < variants; ++v) {
            const QString variantId = id + QStringLiteral("-v%1").arg(v);
            // The price rises with the variant: v1 of item 3000 costs 2000 + 3000 + 1 = 5001,
            // which is what linesOf charges as 2001 + b.
            variant.bindText(1, variantId)
                .bindText(2, id)
                .bindText(3, v == 0 ? QStringLiteral("Kecil") : QStringLiteral("Besar"))
                .bindText(4, QStringLiteral("SKU-%1-%2").arg(i).arg(v))
                .bindText(5, QStringLiteral("899%1%2").arg(i, 6, 10, QLatin1Char('0')).arg(v))
                .bindInt(6, 2000 + i + v);
            variant.run();
            variant.reset();
            stock.bindText(1, QStringLiteral("stock-") + variantId).bindText(2, id).bindText(3, variantId);
            stock.run();
            stock.reset();
        }
        if (variants == 0) {
            // A product without variants keeps its stock under its own id in the variant column.
            // PlainSales::insert books its movements the same way.
            stock.bindText(1, QStringLiteral("stock-") + id).bindText(2, id).bindText(3, id);
            stock.run();
            stock.reset();
        }
    }
    database.execute("INSERT INTO pos_terminals (id, code, name, branch_id, branch_name, max_shifts)"
                     " VALUES ('pos-0a4820', 'TRM-482', 'Kasir Depan', 'b1', 'Cabang Utama', 1);"
                     "INSERT INTO pos_cashiers (id, branch_id, name, role, is_active) VALUES ('c-ani', 'b1', 'Ani', 'cashier', 1);"
                     "COMMIT");
}

// Sale n: one product without variants and one variant, picked at random from the catalogue.
QList<PosCartLine> linesOf(std::mt19937 &random)
{
    // Both ends of the range can be drawn, hence the - 1 here and below.
    std::uniform_int_distribution<int> plain(0, plainItems - 1);
    std::uniform_int_distribution<int> withVariants(plainItems, plainItems + itemsWithVariants - 1);
    // The draws share one generator, so their order is part of the sequence: swapping them would
    // change the baskets that a seed gives.
    const int a = plain(random);
    const int b = withVariants(random);
    const QString bId = QStringLiteral("item-%1").arg(b, 5, 10, QLatin1Char('0'));
    // Names and prices repeat what seedShop wrote. Two lines make five rows per sale: the sale
    // itself, two sale lines and two stock movements.
    return {{.productId = QStringLiteral("item-%1").arg(a, 5, 10, QLatin1Char('0')), .name = QStringLiteral("Produk %1").arg(a),
             .unitPrice = 1000 + a, .qty = 1},
            {.productId = bId, .name = QStringLiteral("Produk %1 Besar").arg(b), .unitPrice = 2001 + b, .qty = 2,
             .variantId = bId + QStringLiteral("-v1")}};
}

SaleDraft draftOf(const QString &shiftId, int n, QList<PosCartLine> lines)
{
    // Worked out before the return, because lines is moved from there.
    const CartTotals totals = computeTotals(lines, Discount::none(), 11);
    // The customer hands over 500 more than the total. The sale id ends in n padded to twelve
    // digits, so it is unique within a round, and both sides use the same ids in separate
    // databases.
    return {.branchId = branch,
            .terminalId = terminal,
            .shiftId = shiftId,
            .cashierId = QStringLiteral("c-ani"),
            .cashierName = QStringLiteral("Ani"),
            .lines = std::move(lines),
            .totals = totals,
            .payment = PosPayment::settle(PosPaymentMethod::cash, totals.total + 500, totals.total),
            .orderDiscount = Discount::none(),
            .clientSaleId = QStringLiteral("0190a1b2-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))};
}

// The five rows of a sale, as the store writes them, with nothing else.
class PlainSales {
public:
    // The statements are prepared once here and reused for each sale. Their texts fix the branch,
    // terminal, cashier, cash payment and zero discounts, which fits the drafts of draftOf; a
    // draft with other values would be stored wrongly.
    explicit PlainSales(SqliteDatabase &database)
        : database_(database),
          sale_(database.handle(),
                "INSERT INTO pos_sales (id, number, branch_id, terminal_id, shift_id, cashier_id, payment_method,"
                " amount_paid, change, subtotal, discount_total, taxable, tax, total, item_count, order_discount_type,"
                " order_discount_value, created_at) VALUES (?, ?, 'b1', 'pos-0a4820', ?, 'c-ani', 'cash', ?, ?, ?, 0, ?,"
                " ?, ?, ?, 'percent', 0, ?)"),
          line_(database.handle(),
                "INSERT INTO pos_sale_lines (id, sale_id, position, item_id, variant_id, name, unit_price, qty,"
                " discount_type, discount_value) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'percent', 0)"),
          movement_(database.handle(),
                    "INSERT INTO catalog_stock_movements (id, branch_id, item_id, variant_id, delta, reason,"
                    " reference_type, reference_id, created_at) VALUES (?, 'b1', ?, ?, ?, 'pos_sale', 'pos_sale', ?, ?)")
    {
    }

    // n is the receipt's running number and starts at 1, while the draft's own id counts from 0.
    void insert(const SaleDraft &draft, int n)
    {
        const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        // IMMEDIATE takes SQLite's write lock at once instead of at the first insert.
        database_.execute("BEGIN IMMEDIATE");
        sale_.bindText(1, draft.clientSaleId)
            .bindText(2, posSaleNumber("TRM-482", n))
            .bindText(3, draft.shiftId)
            .bindInt(4, draft.payment.amountPaid)
            .bindInt(5, draft.payment.change)
            .bindInt(6, draft.totals.subtotal)
            .bindInt(7, draft.totals.taxable)
            .bindInt(8, draft.totals.tax)
            .bindInt(9, draft.totals.total)
            .bindInt(10, draft.totals.itemCount)
            .bindText(11, at);
        sale_.run();
        sale_.reset();
        int position = 0;
        for (const PosCartLine &line : draft.lines) {
            // Positions start at 1, so the first line's id ends in -1. The line and its stock
            // movement share this id, each in its own table.
            const QString id = draft.clientSaleId + QLatin1Char('-') + QString::number(++position);
            // Parameter 5 is bound on both branches below because SQLite keeps bindings across a
            // reset: without the null, a plain product would take over the variant of the line
            // before it.
            line_.bindText(1, id).bindText(2, draft.clientSaleId).bindInt(3, position).bindText(4, line.productId);
            if (line.variantId)
                line_.bindText(5, *line.variantId);
            else
                line_.bindNull(5);
            line_.bindText(6, line.name).bindInt(7, line.unitPrice).bindInt(8, line.qty);
            line_.run();
            line_.reset();
            // Selling takes stock away, so a quantity of 2 is booked as -2.
            movement_.bindText(1, id)
                .bindText(2, line.productId)
                .bindText(3, line.variantId.value_or(line.productId))
                .bindInt(4, -line.qty)
                .bindText(5, draft.clientSaleId)
                .bindText(6, at);
            movement_.run();
            movement_.reset();
        }
        database_.execute("COMMIT");
    }

private:
    // Held by reference, so the database has to outlive this object and its statements.
    SqliteDatabase &database_;
    SqliteStatement sale_;
    SqliteStatement line_;
    SqliteStatement movement_;
};

// The till as it runs: its store and replica over the file, on the real clock.
struct Till {
    explicit Till(const QString &path)
        : database(openTillDatabase(path)),
          keys({{self.deviceId(), self.publicKey()}}),
          store(database, tillManifest()),
          replica({.clock = HlcClock(self.deviceId(), Clock::system()), .company = "co-bench", .keys = &keys,
                   .manifest = tillManifest(), .policy = &AllowAllPolicy::instance(),
                   .scopes = {SyncScope::company(), SyncScope::branch(branch), SyncScope::kiosk(branch)},
                   .signer = &self, .store = &store}),
          repository(branch, database, replica, terminal)
    {
        seedShop(database);
        // Waited for here, so the loading is over before a caller opens a shift.
        finished(replica.load());
    }

    // The members are built in this order, which matters: keys reads self, and the replica is
    // given pointers to self, keys and store, so those three must come before it and be destroyed
    // after it. The fixed scalar gives the same public key on each run.
    P256SoftwareKey self = P256SoftwareKey::fromPrivateScalar(terminal, QByteArray(31, '\0') + '\x07');
    SqliteDatabase database;
    MapKeyDirectory keys;
    SqliteSyncStore store;
    Replica replica;
    LocalPosRepository repository;
};

void createSaleAgainstPlainInsert(benchmark::State &state)
{
    double plainSeconds = 0;
    double storeSeconds = 0;
    double longest = 0;
    for (auto _ : state) {
        // Declared outside the two blocks below, so both databases are closed before the directory
        // is removed.
        QTemporaryDir dir;
        // A fixed seed, set anew each round, so that all rounds and both sides sell the same
        // baskets. They are drawn before either clock starts.
        std::mt19937 random(482);
        std::vector<QList<PosCartLine>> sales;
        for (int n = 0; n < salesPerRound; ++n)
            sales.push_back(linesOf(random));
        {
            SqliteDatabase database = openTillDatabase(dir.filePath("plain.db"));
            seedShop(database);
            PlainSales plain(database);
            const auto start = std::chrono::steady_clock::now();
            // draftOf runs inside the timed loop on both sides, so its cost weighs on both alike.
            for (int n = 0; n < salesPerRound; ++n)
                plain.insert(draftOf("shift-1", n, sales[std::size_t(n)]), n + 1);
            plainSeconds += secondsSince(start);
        }
        double thisRound = 0;
        {
            // Opening, seeding, loading and the shift's opening all come before the clock starts.
            Till till(dir.filePath("till.db"));
            const Shift shift = finished(till.repository.openShift(branch, {"c-ani", "Ani"}, "", 0, terminal));
            const auto start = std::chrono::steady_clock::now();
            for (int n = 0; n < salesPerRound; ++n) {
                const auto saleStart = std::chrono::steady_clock::now();
                const Sale sale = finished(till.repository.createSale(draftOf(shift.id, n, sales[std::size_t(n)])));
                // The slowest single sale over all rounds, which an average would hide.
                longest = std::max(longest, secondsSince(saleStart));
                benchmark::DoNotOptimize(sale);
            }
            thisRound = secondsSince(start);
            storeSeconds += thisRound;
        }
        // The reported time is the store's alone; the plain inserts show in the counters.
        state.SetIterationTime(thisRound);
    }
    const double sales = double(salesPerRound) * double(state.iterations());
    state.counters["store_sales_per_s"] = sales / storeSeconds;
    state.counters["plain_sales_per_s"] = sales / plainSeconds;
    // The store's speed as a share of the plain one: 1 s plain against 4 s in the store gives
    // 0.25.
    state.counters["ratio"] = plainSeconds / storeSeconds;
    state.counters["longest_sale_ms"] = longest * 1000;
}

BENCHMARK(createSaleAgainstPlainInsert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace kuvra
