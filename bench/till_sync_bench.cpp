// A day's sales going up: 2,000 sales made on an enrolled till while the Head was away, then one
// TillSync::syncNow to the test Head over loopback TCP. Against it, in the same run, the landed
// Head-to-device exchange of the same changes (2,000 batches of a sale, its line and its stock
// movement) into a fresh till replica. Beside both, the longest the event loop went without
// running a 1 ms timer while the exchange ran: the register must stay responsive. The Heads run
// on a thread of their own, as a Head on another computer would, so that their work on what the
// till sends is not counted as the till's stall.
#include "fixtures/test_company.h"
#include "head/sync_peer.h"
#include "head/test_head.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/scripted_random.h"
#include "till_setup.h"

#include "head_link/memory_secure_store.h"
#include "head_link/secure_store.h"
#include "method_channel/messenger.h"
#include "pos/domain/pos_cart_line.h"
#include "pos/domain/sale.h"
#include "pos/domain/shift.h"
#include "pos_till/local_pos_repository.h"
#include "pos_till/local_till.h"
#include "pos_till/till_manifest.h"
#include "pos_till/till_schema.h"
#include "pos_till/till_sync.h"
#include "sync/access_policy.h"
#include "sync/certificate.h"
#include "sync/pin_hasher.h"
#include "sync/replica.h"
#include "sync/session.h"
#include "sync/socket_channel.h"
#include "sync/sqlite_database.h"
#include "sync/sqlite_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::runTask;

// Also the number of batches each direction must carry. A sale writes three records, so a day is
// 2,000 batches and 6,000 records.
constexpr int salesPerDay = 2000;
// Serves as the till's device id and its terminal id, and is the name under which headHolds looks
// up the till's sequence on the Head.
const QString terminal = QStringLiteral("pos-0be4c0");
const SyncScope branch = SyncScope::branch("b1");
const SyncScope kiosk = SyncScope::kiosk("b1");

using kuvra::bench::ensureApplication;
using kuvra::bench::company;

testing::TestDevice tillOfBranch(const QString &id, std::uint32_t seed)
{
    // The key is derived from the id and the seed; the three tills here use seeds 40, 41 and 42
    // with different ids.
    const P256SoftwareKey key = testing::TestCompany::keyFor(id, seed);
    CertificateChain chain = company().branchHead.chain;
    // The till's certificate is signed by the branch Head's key and put in front of that Head's
    // own chain, so the chain runs from the device upwards.
    chain.prepend(company().issue(key, DeviceRole::staff, company().branchHead.key, QStringLiteral("b1")));
    return testing::TestDevice{key, chain};
}

// The longest gap between two runs of a 1 ms timer while it watches.
class StallWatch {
public:
    StallWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // restart() returns the milliseconds since the last run and begins the next gap in one
            // step. The 1 ms interval is included in the result, unlike bench::StallWatch, which
            // subtracts its interval.
            longest_ = std::max(longest_, clock_.restart());
        });
        clock_.start();
        timer_.start();
    }

    qint64 longestMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// A thread with its own event loop, where the Heads are made, serve and go.
class HeadThread {
public:
    HeadThread()
    {
        thread_.start();
        // Work invoked on context_ runs in the thread the object belongs to, so this move is what
        // sends it to the Heads' thread.
        context_.moveToThread(&thread_);
    }
    ~HeadThread()
    {
        // A QThread must not be destroyed while it runs: quit ends its event loop and wait holds
        // the destructor until the thread has finished.
        thread_.quit();
        thread_.wait();
    }

    // Runs work on the thread and waits for it.
    void run(const std::function<void()> &work)
    {
        // The caller is blocked until work returns, so lambdas may capture its locals by reference
        // and leave results in them. Calling this from the Heads' thread itself would deadlock.
        // The caller's event loop stands still meanwhile.
        QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
    }

private:
    QThread thread_;
    QObject context_;
};

// The Head's shop: one loaf with plenty in stock and one cashier.
void seedShop(testing::SyncPeer &peer, std::int64_t nowMs)
{
    testing::ScriptedRandom salt;
    const QString pinHash = runTask(PinHasher(8, 1).hash("1111", salt));
    // The item, the cashier and the stock are written in three different scopes: company, kiosk
    // and branch. The ids i-roti and c-ani must match those used by loafSale and openShift.
    peer.write(company().head, SyncScope::company(),
               {{"catalog_items", "i-roti", ChangeOp::insert, {{"name", QStringLiteral("Roti Bakar")}, {"price", std::int64_t{12000}}, {"is_active", true}}}},
               nowMs);
    peer.write(company().head, kiosk,
               {{"pos_cashiers", "c-ani", ChangeOp::insert,
                 {{"person_id", QStringLiteral("p-ani")}, {"branch_id", QStringLiteral("b1")}, {"name", QStringLiteral("Ani")},
                  {"role", QStringLiteral("cashier")}, {"is_active", true}, {"pin_hash", pinHash}}}},
               nowMs);
    // A day sells 2,000 loaves from a stock of 1,000,000, which leaves 998,000, so stock does not
    // run out during an iteration.
    peer.write(company().head, branch,
               {{"catalog_stock_movements", "stocktake-1", ChangeOp::insert,
                 {{"branch_id", QStringLiteral("b1")}, {"item_id", QStringLiteral("i-roti")}, {"variant_id", QStringLiteral("i-roti")},
                  {"delta", std::int64_t{1'000'000}}, {"reason", QStringLiteral("stocktake")}}}},
               nowMs);
}

SaleDraft loafSale(const Shift &shift, int n)
{
    const QList<PosCartLine> lines{{.productId = "i-roti", .name = "Roti Bakar", .unitPrice = 12000, .qty = 1}};
    const CartTotals totals = computeTotals(lines, Discount::none(), 11);
    // Branch, terminal and cashier are taken from the shift, so the sale agrees with the shift it
    // names. The client id differs for each sale of a day, from "day-1" to "day-2000".
    return {.branchId = shift.branchId,
            .terminalId = shift.terminalId,
            .shiftId = shift.id,
            .cashierId = shift.cashierId,
            .cashierName = shift.cashierName,
            .lines = lines,
            .totals = totals,
            .payment = PosPayment::settle(PosPaymentMethod::cash, totals.total, totals.total),
            .orderDiscount = Discount::none(),
            .clientSaleId = QStringLiteral("day-%1").arg(n)};
}

// A fresh till replica of branch b1 on its own encrypted file, for the Head-to-device direction.
struct FreshTill {
    FreshTill(Clock &clock, const QString &path)
        : device(tillOfBranch("pos-0fe5c0", 41)),
          signer(std::make_shared<P256SoftwareKey>(device.key)),
          database(SqliteDatabase::open(path)),
          directory(company().anchor),
          policy(directory)
    {
        // The file is keyed before the schema runs, and the store is built once the tables exist.
        hardenDatabase(database, bench::databaseKey());
        database.execute(tillSchema());
        directory.add(device.chain);
        store = std::make_unique<SqliteSyncStore>(database, tillManifest());
        // The replica is given plain pointers to the directory, policy, signer and store held in
        // this struct, so a FreshTill must stay where it was built for as long as the replica is
        // used.
        replica = std::make_unique<Replica>(Replica::Parts{
            .clock = HlcClock(device.id(), clock),
            .company = company().company,
            .keys = &directory,
            .manifest = tillManifest(),
            .policy = &policy,
            .scopes = {SyncScope::company(), branch, kiosk},
            .signer = signer.get(),
            .store = store.get(),
        });
        // Loading finishes inside the constructor, which keeps it out of the timed pull.
        runTask(replica->load());
    }

    // Declaration order matters: signer is built from device and policy from directory.
    // Destruction runs in reverse, so the replica goes before everything it points to.
    testing::TestDevice device;
    std::shared_ptr<P256SoftwareKey> signer;
    SqliteDatabase database;
    CertificateDirectory directory;
    RolePolicy policy;
    std::unique_ptr<SqliteSyncStore> store;
    std::unique_ptr<Replica> replica;
};

// Connects, performs the handshake as the initiator, then runs one exchange. The till and the
// clock are held by reference across each suspension, so both must outlive the task; the caller
// ensures this by running it to its end.
QCoro::Task<SyncResult> pull(FreshTill &till, Clock &clock, quint16 port)
{
    auto connecting = SocketFrameChannel::connect("127.0.0.1", port, 3s);
    std::unique_ptr<FrameChannel> channel = co_await std::move(connecting);
    auto handshake = initiateSession(std::move(channel), company().anchor, &till.directory,
                                     SessionIdentity(till.device.chain, till.signer), {}, company().secret,
                                     SessionOptions{.clock = &clock});
    std::unique_ptr<SecureSession> session = co_await std::move(handshake);
    auto exchanging = exchange(*session, till.directory, *till.replica, ExchangeOptions{.clock = &clock});
    SyncResult result = co_await std::move(exchanging);
    co_return result;
}

void daysSyncAgainstHeadToDevice(benchmark::State &state)
{
    ensureApplication();
    double syncSeconds = 0;
    double pullSeconds = 0;
    qint64 syncStall = 0;
    qint64 pullStall = 0;
    // Heads, tills and files are built anew in each iteration, so no round finds rows left by an
    // earlier one. This preparation is not measured, because the time is reported by hand.
    for (auto _ : state) {
        testing::ManualClock clock(bench::startMs);
        // The Heads have their own clock, which stays at the start time, while the till's advances
        // with each sale. The clock moved on this thread is therefore not the one given to the
        // Heads' thread.
        testing::ManualClock headClock(bench::startMs);
        QTemporaryDir dir;
        HeadThread heads;
        std::unique_ptr<testing::SyncPeer> peer;
        std::unique_ptr<testing::TestHead> head;
        std::unique_ptr<testing::SyncPeer> source;
        std::unique_ptr<testing::TestHead> sourceHead;
        const testing::TestDevice other = tillOfBranch("pos-0a71e5", 42);
        quint16 port = 0;
        quint16 sourcePort = 0;
        // The Heads are made on the thread that will serve them. Both ports are filled in by the
        // time run returns, and the till's enrolment below needs the first.
        heads.run([&] {
            peer = std::make_unique<testing::SyncPeer>(company(), tillManifest());
            peer->scopes = {SyncScope::company(), branch, kiosk};
            seedShop(*peer, headClock.nowMs());
            head = std::make_unique<testing::TestHead>(company(), headClock);
            head->presenting = &company().branchHead;
            // The Head holds a plain pointer to its peer, so the peer has to outlive it.
            head->sync = peer.get();
            port = head->port();

            // The Head-to-device side: the same shape of batches from another till of the branch.
            source = std::make_unique<testing::SyncPeer>(company(), tillManifest());
            source->scopes = peer->scopes;
            source->know(other);
            for (int n = 1; n <= salesPerDay; ++n) {
                const QString sale = QStringLiteral("other-%1").arg(n);
                // One write is one batch of three records. For n = 7 the sale is "other-7", and
                // its line and stock movement both use "other-7-1", which does not clash because
                // they are in different tables.
                source->write(other, branch,
                              {{"pos_sales", sale, ChangeOp::insert, {{"branch_id", QStringLiteral("b1")}, {"total", std::int64_t{13320}}}},
                               {"pos_sale_lines", sale + "-1", ChangeOp::insert, {{"sale_id", sale}, {"qty", std::int64_t{1}}}},
                               {"catalog_stock_movements", sale + "-1", ChangeOp::insert,
                                {{"branch_id", QStringLiteral("b1")}, {"item_id", QStringLiteral("i-roti")}, {"delta", std::int64_t{-1}}}}},
                              headClock.nowMs());
            }
            sourceHead = std::make_unique<testing::TestHead>(company(), headClock);
            sourceHead->presenting = &company().branchHead;
            sourceHead->sync = source.get();
            sourcePort = sourceHead->port();
        });
        const auto headHolds = [&](std::int64_t total) {
            std::int64_t held = 0;
            // The peer is read on its own thread, so each check waits until that thread is free.
            heads.run([&] { held = peer->versionVector().seqOf(branch, terminal); });
            return held == total;
        };

        // The enrolled till opens, makes its first exchange, then sells a day's loaves alone.
        const testing::TestDevice device = tillOfBranch(terminal, 40);
        auto store = std::make_shared<MemorySecureStore>();
        Messenger noKeyPlugin;
        const TillSecrets secrets(store, HardwareSigilbox(Sigilbox(noKeyPlugin)));
        // The enrolment and the device key must both be in the store before openTillOnDevice is
        // handed the secrets. The enrolment carries the address with the port the Head reported.
        runTask(secrets.saveEnrolment(DeviceEnrolment(device.chain, company().anchor, company().secret,
                                                      {QStringLiteral("127.0.0.1:%1").arg(port)})));
        runTask(store->write(defaultStoreService, "pos.local.device_key",
                             QString::fromLatin1(device.key.privateScalar().toBase64())));
        const auto till = runTask(openTillOnDevice("b1", "Cabang Utama", terminal, secrets, "TRM-400", terminal,
                                                   "Kasir 400", std::nullopt,
                                                   TillDeviceOptions{.clock = &clock, .folder = dir.filePath("till")}));
        TillSync &sync = *till->sync();
        // The shift below names a cashier and the sales name an item that were seeded on the Head,
        // so this exchange comes before either is used.
        runTask(sync.syncNow());
        const Shift shift = runTask(till->repository().openShift("b1", Cashier{"c-ani", "Ani", CashierRole::cashier}, "",
                                                                 0, terminal));
        // Sends the shift ahead, so that the timed sync has just the sales to carry and its sent
        // count can be compared with salesPerDay.
        runTask(sync.syncNow());
        // Read after the shift is written, so the difference taken below counts the sales' records
        // alone.
        const std::int64_t before = ownSequenceTotal(till->replica());
        for (int n = 1; n <= salesPerDay; ++n) {
            // Gives each sale its own millisecond; the last one falls 2,000 ms after the first
            // exchange.
            clock.advance(1ms);
            runTask(till->repository().createSale(loafSale(shift, n)), std::chrono::minutes(5));
        }
        const std::int64_t total = ownSequenceTotal(till->replica());
        // 2,000 sales of three records each must raise the till's own sequence by 6,000.
        if (total - before != 3 * salesPerDay) {
            state.SkipWithError("a sale did not write its three records");
            return;
        }
        // Built before either timed block, so opening the file, creating the tables and loading
        // the replica count towards neither.
        FreshTill fresh(clock, dir.filePath("fresh.db"));

        // Timed: from syncNow until the Head holds every sale.
        double thisRound = 0;
        {
            StallWatch watch;
            const auto start = std::chrono::steady_clock::now();
            const std::optional<SyncResult> result = runTask(sync.syncNow(), std::chrono::minutes(5));
            // The till's part ends here; asking the Head's thread below waits while it applies.
            syncStall = std::max(syncStall, watch.longestMs());
            // The Head may still be applying batches when syncNow returns, so the clock runs on
            // until its sequence for this till equals the till's total.
            const bool held = testing::spinUntil([&] { return headHolds(total); }, std::chrono::minutes(5));
            thisRound = bench::secondsSince(start);
            syncSeconds += thisRound;
            // sent counts batches, one for each sale, so 2,000 is expected here and not 6,000.
            if (!result || result->sent != salesPerDay || !held) {
                state.SkipWithError("the sync did not bring every sale to the Head");
                return;
            }
        }
        {
            StallWatch watch;
            const auto start = std::chrono::steady_clock::now();
            const SyncResult result = runTask(pull(fresh, clock, sourcePort), std::chrono::minutes(5));
            // No polling is needed in this direction: the receiving replica is on this side, and
            // the applied count in the result shows what arrived.
            pullSeconds += bench::secondsSince(start);
            pullStall = std::max(pullStall, watch.longestMs());
            if (result.applied != salesPerDay || !result.refusals.empty()) {
                state.SkipWithError("the Head-to-device exchange did not bring every batch");
                return;
            }
        }
        // Only the sync is reported as the iteration's time; the pull appears in the counters
        // alone.
        state.SetIterationTime(thisRound);
        // The till closes while its Head is still there to serve it.
        runTask(till->close());
        heads.run([&] {
            // Each Head is destroyed before the peer it points to, and on the thread where it was
            // made.
            sourceHead.reset();
            source.reset();
            head.reset();
            peer.reset();
        });
    }
    const double sales = double(salesPerDay) * double(state.iterations());
    // Times are summed over the iterations before dividing. With 4,000 sales in two rounds, 4 s of
    // syncing gives sync_s 2 and 1,000 sales per second.
    state.counters["sync_s"] = syncSeconds / double(state.iterations());
    state.counters["sync_sales_per_s"] = sales / syncSeconds;
    state.counters["head_to_device_sales_per_s"] = sales / pullSeconds;
    // Above 1 the till's sync was the faster direction, below 1 the slower: 2 s of pulling against
    // 4 s of syncing gives 0.5.
    state.counters["vs_head_to_device"] = pullSeconds / syncSeconds;
    // The stalls are the worst seen in any iteration, not averages.
    state.counters["sync_longest_stall_ms"] = double(syncStall);
    state.counters["head_to_device_longest_stall_ms"] = double(pullStall);
}

// UseManualTime makes the benchmark report the value given to SetIterationTime. The count is fixed
// at two because each round also has to make a whole day's sales.
BENCHMARK(daysSyncAgainstHeadToDevice)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
} // namespace kuvra
