// The till's tallies against what they stand for: through random histories of sales, batches from
// the Head and another till, restarts and a snapshot install, every stock equals the full sum of
// its movements, every terminal's sales their count, and a product list kept up to date from the
// product marks equals one read whole. Updates, removals and sums past the 64-bit range are
// followed too.
#include "till_shop.h"

#include "pos/domain/pos_failure.h"
#include "pos_till/till_manifest.h"

#include "sync/crypto_util.h"
#include "sync/sqlite_store.h"
#include "sync/merge.h"

#include "pos_fakes/pos_repository_contract.h"
#include "support/run_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

namespace kuvra::testing {
namespace {

using contract::saleDraft;
using contract::saleLine;

// Every list a subscription gets, the last one kept.
class Lists {
public:
    // The slot captures this, so a Lists must stay where it was built; the tests keep it in a
    // local variable or behind a unique_ptr. The subscription is also the context of the
    // connection, so the slot goes when the subscription does.
    explicit Lists(PosRepository &store) : subscription_(store.watchProducts(seed::branch))
    {
        QObject::connect(subscription_.get(), &ProductSubscription::productsChanged, subscription_.get(),
                         [this](const QList<PosProduct> &products) {
                             ++count_;
                             last_ = products;
                         });
    }

    // Lets waiting events run before it answers, so polling it through spinUntil is what moves the
    // delivery of lists forward. last() does not do this and shows the list as last delivered.
    int count()
    {
        QCoreApplication::processEvents();
        return count_;
    }
    const QList<PosProduct> &last() const { return last_; }

private:
    std::unique_ptr<ProductSubscription> subscription_;
    int count_ = 0;
    QList<PosProduct> last_;
};

// The branch's products read whole by a new subscription.
QList<PosProduct> wholeList(PosRepository &store)
{
    // A new subscription has no earlier list to patch, so its first one is read in full. If none
    // arrives in time the expectation fails and the result is empty.
    Lists fresh(store);
    EXPECT_TRUE(spinUntil([&] { return fresh.count() == 1; }));
    return fresh.last();
}

// None means that the product is not listed at all, which differs from a listed product with stock
// 0. Entries with a variant are passed over.
std::optional<std::int64_t> stockOf(const QList<PosProduct> &products, const QString &id)
{
    for (const PosProduct &product : products) {
        if (product.id == id && !product.variantId)
            return product.stock;
    }
    return std::nullopt;
}

// The delta is a SyncValue rather than a number so that callers can also pass text or null, which
// the stock book has to count as malformed.
LocalWrite movement(const QString &id, const QString &branch, const QString &item, const QString &variant, SyncValue delta)
{
    return {QStringLiteral("catalog_stock_movements"),
            id,
            ChangeOp::insert,
            {{"branch_id", branch}, {"item_id", item}, {"variant_id", variant}, {"delta", std::move(delta)}, {"reason", QStringLiteral("adjustment")}}};
}

// The Head's first snapshot of the branch: the given rows, signed.
Snapshot branchSnapshot(TillShop &shop, const std::vector<LocalWrite> &writes)
{
    const TestDevice &head = TillShop::company().head;
    Snapshot::Fields fields;
    fields.minApp = QStringLiteral("1.2.0");
    fields.company = shop.till->replica().company();
    fields.scope = SyncScope::branch(seed::branch);
    fields.signer = head.key.deviceId();
    fields.at = shop.clock.nowMs();
    // mergeChange works on changes rather than on writes, so the rows are first put through a
    // batch of the Head's.
    const ChangeBatch batch = shop.head.peek(fields.scope, writes);
    for (const Change &change : batch.changes()) {
        const TableSpec &spec = *tillManifest().spec(change.table());
        // Each change is merged onto no earlier row, which gives the state a first insert would
        // leave. emplace keeps the first of two rows with the same key, so the ids passed in have
        // to differ.
        fields.rows.emplace(RowKey{change.table(), change.row()}, bare(spec, mergeChange(spec, std::nullopt, change)));
    }
    const Snapshot unsignedSnapshot(std::move(fields));
    // The signature covers bytes made from the finished fields, so all of them must be set before
    // this point.
    return unsignedSnapshot.withSignature(signP256Deterministic(head.key.privateScalar(), unsignedSnapshot.signingBytes()));
}

// Further connections to the shop's file, for whole lists read off the loop.
std::function<std::unique_ptr<SqliteDatabase>()> openerOf(TillShop &shop)
{
    // The path is copied into the closure, so the opener does not hold on to the shop. A SQLCipher
    // file cannot be read without its key, so each connection is given the key before it is handed
    // out.
    return [path = shop.dir.filePath("till.db")] {
        auto connection = std::make_unique<SqliteDatabase>(SqliteDatabase::open(path));
        hardenDatabase(*connection, TestTill::databaseKey());
        return connection;
    };
}

// The shop's store; on odd seeds reading whole lists on a connection of its own.
std::unique_ptr<LocalPosRepository> storeOf(TillShop &shop, bool apart)
{
    // An empty function stands for having no second connection.
    return std::make_unique<LocalPosRepository>(seed::branch, shop.till->database(), shop.till->replica(), seed::terminal,
                                                shop.clock, PinHasher::standard,
                                                apart ? openerOf(shop) : std::function<std::unique_ptr<SqliteDatabase>()>());
}

struct Key {
    QString item;
    std::optional<QString> variant;
    // An item without variants is booked under its own id in the variant column: roti has i-roti
    // in both places.
    QString stockKey() const { return variant.value_or(item); }
};

TEST(TillTallies, EqualsTheFullSumAndKeepsListsWholeThroughRandomHistories)
{
    for (unsigned seedNumber = 1; seedNumber <= 10; ++seedNumber) {
        SCOPED_TRACE(seedNumber);
        std::mt19937 random(seedNumber);
        // The remainder is used instead of a standard distribution because mt19937 gives the same
        // numbers everywhere, while the distributions differ between libraries. A seed that fails
        // therefore makes the same picks again.
        const auto pick = [&](int n) { return int(random() % std::uint32_t(n)); };

        TillShop shop;
        const bool apart = seedNumber % 2 == 1;
        // Replaces the store made by the TillShop constructor, so that odd seeds run with a
        // separate connection for whole lists and even seeds without one.
        shop.repository = storeOf(shop, apart);
        BatchAuthor otherTill(otherTillOf(TillShop::company()), shop.clock);
        // Held by pointer because the restart step has to drop the subscription and make a new
        // one.
        auto lists = std::make_unique<Lists>(*shop.repository);
        ASSERT_TRUE(spinUntil([&] { return lists->count() == 1; }));
        const Shift shift = runTask(shop.repository->openShift(seed::branch, seed::ani, "", 0, seed::terminal));
        std::vector<Key> keys{{seed::kopi, seed::kopiKecil}, {seed::kopi, seed::kopiBesar}, {seed::kopi, QStringLiteral("v-kopi-x")},
                              {seed::roti, std::nullopt}, {seed::teh, std::nullopt}};
        bool installed = false;
        int made = 0;
        // Ids such as r3-17 carry the seed and a running number, so no two rows of a history
        // clash.
        const auto next = [&] { return QStringLiteral("r%1-%2").arg(seedNumber).arg(++made); };

        EXPECT_EQ(shop.query(stockBookSql), shop.query(stockSumsSql)) << "as filled when the till opened";
        EXPECT_EQ(shop.query(terminalTallySql), shop.query(terminalCountSql));
        for (int step = 0; step < 40; ++step) {
            shop.clock.advance(std::chrono::milliseconds(1 + pick(5000)));
            // Picks 0 and 1 both sell, which makes sales twice as frequent as any other step. Pick
            // 7, and pick 6 once a snapshot is in, change nothing but the clock, and the checks
            // still run.
            const int what = pick(8);
            if (what <= 1) {
                QList<PosCartLine> lines;
                for (int n = 1 + pick(3); n > 0; --n) {
                    const Key &key = keys[std::size_t(pick(int(keys.size())))];
                    lines.append(saleLine(key.item, key.variant, 1000, 1 + pick(3)));
                }
                // A random cart may ask for more than there is or for something not on sale. Both
                // refusals are expected, and the checks below then show that the refused sale left
                // the tallies in agreement.
                try {
                    runTask(shop.repository->createSale(saleDraft(shift, next(), lines)));
                } catch (const InsufficientStock &) {
                } catch (const PosNotFound &) {
                }
            } else if (what == 2) {
                std::vector<LocalWrite> writes;
                for (int n = 1 + pick(3); n > 0; --n) {
                    const Key &key = keys[std::size_t(pick(int(keys.size())))];
                    // One delta in ten is text and one in ten is null; the others run from -10 to
                    // 29, so stock may also fall below zero.
                    const int shape = pick(10);
                    const SyncValue delta = shape == 0   ? SyncValue(QStringLiteral("x"))
                                            : shape == 1 ? SyncValue()
                                                         : SyncValue(std::int64_t(pick(40) - 10));
                    writes.push_back(movement(next(), pick(4) == 0 ? seed::otherBranch : seed::branch, key.item,
                                              key.stockKey(), delta));
                }
                // A batch belongs to one scope, so the first write travels alone in the scope of
                // its own branch.
                shop.fromHead(SyncScope::branch(writes.front().columns.at("branch_id") == SyncValue(seed::branch)
                                                    ? seed::branch
                                                    : seed::otherBranch),
                              {writes.front()});
                if (writes.size() > 1) {
                    writes.erase(writes.begin());
                    // Of the remaining writes only those of this branch are sent, together in one
                    // batch. With writes for b1, the other branch and b1 again, the first goes
                    // alone, the second is dropped and the third makes the second batch.
                    std::erase_if(writes, [](const LocalWrite &write) {
                        return write.columns.at("branch_id") != SyncValue(seed::branch);
                    });
                    if (!writes.empty())
                        shop.fromHead(SyncScope::branch(seed::branch), writes);
                }
            } else if (what == 3) {
                // The branch's other till sells.
                const Key &key = keys[std::size_t(pick(int(keys.size())))];
                const QString sale = next();
                // The sale and its movement arrive in one batch. The day is random, from 10 to 29,
                // so a sale may arrive later and yet be older than one already held, and the tally
                // has to keep the latest time rather than the last one received.
                runTask(shop.till->replica().receive(otherTill.next(
                    SyncScope::branch(seed::branch),
                    {{"pos_sales", sale, ChangeOp::insert,
                      {{"terminal_id", otherTill.id()}, {"branch_id", seed::branch},
                       {"created_at", QStringLiteral("2026-01-%1T10:00:00.000Z").arg(10 + pick(20))}}},
                     movement(sale + "-1", seed::branch, key.item, key.stockKey(), std::int64_t(-1 - pick(2)))})));
            } else if (what == 4) {
                // The catalogue changes: a new item with stock, a renamed item, a variant on or off.
                const int change = pick(3);
                if (change == 0) {
                    // The item belongs to the company scope and its stock to the branch scope, so
                    // two batches are needed. Its key joins the list, and later steps can sell it
                    // or move its stock.
                    const QString item = QStringLiteral("i-%1").arg(next());
                    shop.fromHead(SyncScope::company(),
                                  {{"catalog_items", item, ChangeOp::insert,
                                    {{"name", QStringLiteral("Item %1").arg(pick(100))}, {"price", std::int64_t(5000)}, {"is_active", true}}}});
                    shop.fromHead(SyncScope::branch(seed::branch), {movement(next(), seed::branch, item, item, std::int64_t(5))});
                    keys.push_back({item, std::nullopt});
                } else if (change == 1) {
                    const Key &key = keys[std::size_t(pick(int(keys.size())))];
                    shop.fromHead(SyncScope::company(), {{"catalog_items", key.item, ChangeOp::update,
                                                          {{"name", QStringLiteral("Nama %1").arg(pick(100))}}}});
                } else {
                    // The variant may already be in the state it is set to, so an update that
                    // changes nothing is covered too.
                    shop.fromHead(SyncScope::company(), {{"catalog_item_variants", seed::kopiBesar, ChangeOp::update,
                                                          {{"is_active", pick(2) == 0}}}});
                }
            } else if (what == 5) {
                // Taken down from the outside in: the subscription belongs to the store, and the
                // store uses the till's database, which the restart replaces. storeOf then asks
                // the till for its database again.
                lists.reset();
                shop.repository.reset();
                shop.till->restart();
                shop.repository = storeOf(shop, apart);
                lists = std::make_unique<Lists>(*shop.repository);
                ASSERT_TRUE(spinUntil([&] { return lists->count() == 1; }));
            } else if (what == 6 && !installed) {
                std::vector<LocalWrite> rows;
                for (int n = 1 + pick(3); n > 0; --n) {
                    const Key &key = keys[std::size_t(pick(int(keys.size())))];
                    rows.push_back(movement(next(), seed::branch, key.item, key.stockKey(), std::int64_t(pick(30))));
                }
                // A sale of another terminal is part of the snapshot, so the install has to bring
                // the terminal tally up to date as well as the stock book.
                rows.push_back({"pos_sales", next(), ChangeOp::insert,
                                {{"terminal_id", seed::secondTerminal}, {"created_at", QStringLiteral("2026-01-02T08:00:00.000Z")}}});
                EXPECT_EQ(runTask(shop.till->replica().installSnapshot(branchSnapshot(shop, rows))), SnapshotResult::installed);
                installed = true;
            }
            // Batches and snapshots go straight to the replica, past the repository, so it is told
            // here that rows may have changed. The events are then run so that the kept list can
            // catch up before it is compared.
            shop.repository->notifyChanged();
            QCoreApplication::processEvents();
            ASSERT_EQ(shop.query(stockBookSql), shop.query(stockSumsSql)) << "after step " << step << " (" << what << ")";
            ASSERT_EQ(shop.query(terminalTallySql), shop.query(terminalCountSql)) << "after step " << step;
            // last() returns a reference, so the comparison sees the kept list as it stands after
            // wholeList has run the event loop.
            ASSERT_EQ(lists->last(), wholeList(*shop.repository)) << "after step " << step << " (" << what << ")";
        }
    }
}

TEST(TillTallies, FollowsUpdatesAndRemovalsAndLeavesOutAStockPastTheRangeUntilItComesBack)
{
    TillShop shop;
    const Shift shift = runTask(shop.repository->openShift(seed::branch, seed::ani, "", 0, seed::terminal));
    // The delta is put into the SQL as it stands, which lets a case pass a quoted text or a number
    // at the edge of the range. The statement has no semicolon at its end, so callers join several
    // with one.
    const auto insert = [](const char *id, const char *item, const char *delta) {
        return std::string("INSERT INTO catalog_stock_movements (id, branch_id, item_id, variant_id, delta) VALUES ('") + id
            + "', 'b1', '" + item + "', '" + item + "', " + delta + ")";
    };
    const std::string max = "9223372036854775807";
    const std::string min = "-9223372036854775808";
    // Roti starts at 3. Adding 2^63-1 gives 2^63+2, past the top, and a second time 2^64+1. Two
    // movements of -2^63 bring that back to exactly 1. Then -2^63 and -2 give -2^63-1, just below
    // the bottom, and removing the -2 leaves -2^63+1. The exact results show that the book keeps
    // the full sum while it is out of range. SQLite's sum() raises an error on integer overflow,
    // so sums is false from the first of these on.
    const struct {
        const char *what;
        std::string sql;
        std::optional<std::int64_t> roti; // none: left out
        bool sums;                        // whether SQLite's sum() can check the book here
    } cases[] = {
        {"a movement in", insert("m-a", "i-roti", "5"), 8, true},
        {"its delta changed", "UPDATE catalog_stock_movements SET delta = 7 WHERE id = 'm-a'", 10, true},
        {"moved to another item", "UPDATE catalog_stock_movements SET item_id = 'i-teh', variant_id = 'i-teh' WHERE id = 'm-a'", 3, true},
        {"removed", "DELETE FROM catalog_stock_movements WHERE id = 'm-a'", 3, true},
        {"a delta that is not an integer", insert("m-b", "i-roti", "'x'"), std::nullopt, true},
        {"removed again", "DELETE FROM catalog_stock_movements WHERE id = 'm-b'", 3, true},
        {"past the top", insert("m-c", "i-roti", max.c_str()), std::nullopt, false},
        {"further past it", insert("m-d", "i-roti", max.c_str()), std::nullopt, false},
        {"back within", insert("m-e", "i-roti", min.c_str()) + "; " + insert("m-f", "i-roti", min.c_str()), 1, false},
        {"past the bottom", insert("m-g", "i-roti", min.c_str()) + "; " + insert("m-h", "i-roti", "-2"), std::nullopt, false},
        {"back from below", "DELETE FROM catalog_stock_movements WHERE id = 'm-h'", -(std::int64_t(1) << 62) * 2 + 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Written as plain SQL, past the replica and the repository, so only the database itself
        // can keep the book in step.
        shop.till->database().execute(c.sql);
        const QList<PosProduct> products = wholeList(*shop.repository);
        EXPECT_EQ(stockOf(products, seed::roti), c.roti);
        EXPECT_EQ(stockOf(products, seed::teh).has_value(), false) << "teh is not on sale";
        // Only roti drops out of the list when its stock cannot be given; one bad stock must not
        // take the others with it.
        EXPECT_EQ(products.size(), c.roti ? 3 : 2) << "the other products stay";
        if (!c.roti) {
            // The sale is refused as not found rather than as short of stock, which agrees with
            // the product being absent from the list.
            EXPECT_THROW(runTask(shop.repository->createSale(
                             saleDraft(shift, QStringLiteral("sale-%1").arg(c.what), {saleLine(seed::roti, std::nullopt, 12000, 1)}))),
                         PosNotFound);
        }
        if (c.sums) {
            EXPECT_EQ(shop.query(stockBookSql), shop.query(stockSumsSql));
        }
    }
    // The 7 of m-a was added to teh when the movement changed item and taken off again when it was
    // removed, so teh is back at 10. Teh is not listed, so the book is read directly.
    EXPECT_EQ(shop.query("SELECT (stock_high << 32) + stock_low FROM pos_stock_on_hand WHERE variant_id = 'i-teh'"),
              std::vector<std::string>{"10"});
    // From -2^63+1, adding 2^63-1 gives 0, and the 20 is what remains.
    shop.till->database().execute(insert("m-i", "i-roti", max.c_str()) + "; " + insert("m-j", "i-roti", "20"));
    EXPECT_EQ(stockOf(wholeList(*shop.repository), seed::roti), 20);
    // The first number shows that the sales refused above used none up.
    EXPECT_EQ(runTask(shop.repository->createSale(saleDraft(shift, "sale-y", {saleLine(seed::roti, std::nullopt, 12000, 4)}))).number,
              "TRM-482-000001");
    EXPECT_EQ(stockOf(wholeList(*shop.repository), seed::roti), 16);
}

TEST(TillTallies, SalesPerTerminalFollowInsertsRemovalsAndChanges)
{
    TillShop shop;
    // After the inserts t1 has two sales and t2 two, one of them without a time; s5 has no
    // terminal and is not counted. Removing s2 takes away t1's latest time, which falls back to
    // that of s1. Moving s1 leaves t1 with none and t2 with three. Giving s3 an older date makes
    // s1 the latest of t2. Giving s5 a terminal makes it count for the first time, and the last
    // step empties t2.
    const char *const steps[] = {
        "INSERT INTO pos_sales (id, terminal_id, created_at) VALUES ('s1', 't1', '2026-01-01T08:00:00.000Z'),"
        " ('s2', 't1', '2026-01-03T08:00:00.000Z'), ('s3', 't2', '2026-01-02T08:00:00.000Z'), ('s4', 't2', NULL),"
        " ('s5', NULL, '2026-01-09T08:00:00.000Z')",
        "DELETE FROM pos_sales WHERE id = 's2'",
        "UPDATE pos_sales SET terminal_id = 't2' WHERE id = 's1'",
        "UPDATE pos_sales SET created_at = '2025-12-31T08:00:00.000Z' WHERE id = 's3'",
        "UPDATE pos_sales SET terminal_id = 't3' WHERE id = 's5'",
        "DELETE FROM pos_sales WHERE terminal_id = 't2'",
    };
    for (const char *sql : steps) {
        SCOPED_TRACE(sql);
        shop.till->database().execute(sql);
        EXPECT_EQ(shop.query(terminalTallySql), shop.query(terminalCountSql));
    }
    // A fixed result is checked as well, because two empty answers would also be equal.
    EXPECT_EQ(shop.query(terminalTallySql), std::vector<std::string>{"t3|1|2026-01-09T08:00:00.000Z"});
}

// What a sale costs must not grow with the catalogue or the history: no statement it runs (the
// sale's checks, the engine's writes, the triggers, the watchers' reads after it) goes through a
// table or an index from end to end, or builds an index of its own to find rows.
TEST(TillTallies, ASaleAndTheReadsAfterItGoThroughNoTableWhole)
{
    TillShop shop;
    Lists lists(*shop.repository);
    // The first list is read whole on purpose. It has to be finished before the counters are
    // cleared, or its steps would be charged to the sale.
    ASSERT_TRUE(spinUntil([&] { return lists.count() == 1; }));
    const Shift shift = runTask(shop.repository->openShift(seed::branch, seed::ani, "", 0, seed::terminal));
    const QList<PosCartLine> lines{saleLine(seed::kopi, seed::kopiKecil, 15000, 1), saleLine(seed::roti, std::nullopt, 12000, 1)};
    // This sale runs the same statements beforehand, so those the connection keeps prepared are
    // already there when the counters are cleared.
    runTask(shop.repository->createSale(saleDraft(shift, "sale-warm", lines)));
    ASSERT_TRUE(spinUntil([&] { return lists.count() == 2; }));

    sqlite3 *db = shop.till->database().handle();
    const int counters[] = {SQLITE_STMTSTATUS_FULLSCAN_STEP, SQLITE_STMTSTATUS_AUTOINDEX};
    for (sqlite3_stmt *statement = sqlite3_next_stmt(db, nullptr); statement; statement = sqlite3_next_stmt(db, statement)) {
        // A last argument other than 0 sets the counter back to zero once it has been read; the 0
        // used further down only reads.
        for (const int counter : counters)
            sqlite3_stmt_status(statement, counter, 1);
    }
    runTask(shop.repository->createSale(saleDraft(shift, "sale-measured", lines)));
    // The watchers read after the sale returns, so the counters are looked at only when the third
    // list has arrived.
    ASSERT_TRUE(spinUntil([&] { return lists.count() == 3; }));

    // Collected as text, so that a failure prints each statement at fault with its counts rather
    // than a bare number.
    std::vector<std::string> whole;
    for (sqlite3_stmt *statement = sqlite3_next_stmt(db, nullptr); statement; statement = sqlite3_next_stmt(db, statement)) {
        const int scanned = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
        const int indexed = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_AUTOINDEX, 0);
        if (scanned || indexed)
            whole.push_back(std::to_string(scanned) + " steps, " + std::to_string(indexed) + " own index rows: " + sqlite3_sql(statement));
    }
    EXPECT_EQ(whole, std::vector<std::string>{});
}

} // namespace
} // namespace kuvra::testing
