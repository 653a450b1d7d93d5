// A till through a year of a busy shop: a catalogue of 5,000 products from the test Head, a
// shift of 300 sales a day through LocalPosRepository::createSale (two lines each), a sync with
// the Head every seven days, and the register's product list kept open throughout, as the screen
// keeps it. At each size of history (KUVRA_SCALE_SALES, "0,10000,50000,100000" unless set, e.g.
// "0,600" for a short run) the same run measures: opening the till (openTillOnDevice, with its
// first exchange; the median of five openings, and the pages it read from the file), the products
// list (a new watcher's first list), a grid keystroke (the list filtered by a typed text),
// createSale over one more day (median and 99th percentile, and the pages read from the file per
// sale beyond the connection's cache; processor times also as multiples of a reference work timed
// beside them, see referenceCpuMs), that day's sync and its longest event-loop stall, an idle
// exchange's longest stall, the process's resident memory and the database file's size. The Head
// runs in a process of its own (kuvra_scale_head), so that what it keeps of the sales is not
// counted as the till's memory.
//
// The table is printed as it is measured; the counters give the largest size's figures as ratios
// to the smallest's. Targets: each ratio within 1.5, no stall above 50 ms, memory growth under
// 50 MiB.
#include "scale_clock.h"
#include "till_setup.h"

#include "fixtures/test_company.h"
#include "support/run_task.h"

#include "head_link/device_enrolment.h"
#include "head_link/memory_secure_store.h"
#include "head_link/secure_store.h"
#include "method_channel/messenger.h"
#include "pos/domain/pos_cart_line.h"
#include "pos/domain/sale.h"
#include "pos/domain/shift.h"
#include "pos_till/local_pos_repository.h"
#include "pos_till/local_till.h"
#include "pos_till/till_sync.h"
#include "sync/crypto_util.h"
#include "sync/replica.h"
#include "sync/sqlite_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::runTask;

const QString terminal = QStringLiteral("pos-0be4c0");
const QString branch = QStringLiteral("b1");
const Cashier ani{QStringLiteral("c-ani"), QStringLiteral("Ani"), CashierRole::cashier};
constexpr int salesPerDay = 300;
constexpr int daysPerSync = 7;
constexpr int plainItems = 3000;
constexpr int itemsWithVariants = 1000;
constexpr int openings = 5;

using kuvra::bench::ensureApplication;
using kuvra::bench::company;

std::vector<int> sizes()
{
    const char *given = std::getenv("KUVRA_SCALE_SALES");
    std::vector<int> list;
    for (const QString &part : QString::fromLatin1(given ? given : "0,10000,50000,100000").split(',', Qt::SkipEmptyParts))
        list.push_back(part.trimmed().toInt());
    std::sort(list.begin(), list.end());
    return list;
}

// The calling thread's processor time: on a loaded machine the wall time also holds the wait
// for a processor, so both are reported.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A fixed piece of work, timed beside what is measured: one P-256 signature of a batch-sized text,
// as every sale makes one. On a shared machine a thread's processor time for the same work moves
// by a third from one minute to the next (other threads on the same core, the clock rate); the
// figures divided by this reference, taken in the same minute, move far less.
double referenceCpuMs()
{
    static const QByteArray scalar = testing::TestCompany::keyFor(QStringLiteral("pos-reference"), 41).privateScalar();
    static const QByteArray message(2048, 'r');
    const double start = threadCpuMs();
    benchmark::DoNotOptimize(signP256Deterministic(scalar, message));
    return threadCpuMs() - start;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Pages the till's connection has read from the file (each one read and decrypted) since it was
// opened: what a statement costs beyond the pages it finds in the connection's cache.
double pagesRead(SqliteDatabase &database)
{
    int current = 0;
    int highest = 0;
    sqlite3_db_status(database.handle(), SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
    return current;
}

double folderMiB(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        bytes += files.fileInfo().size();
    }
    return double(bytes) / (1024.0 * 1024.0);
}

// The Head in its own process, listening on the port it names.
class HeadProcess {
public:
    HeadProcess()
    {
        process_.setProgram(QStringLiteral(KUVRA_SCALE_HEAD));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        while (process_.state() != QProcess::NotRunning && !process_.canReadLine())
            process_.waitForReadyRead(60'000);
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith("port "))
            port_ = quint16(line.mid(5).toUInt());
    }
    ~HeadProcess()
    {
        process_.kill();
        process_.waitForFinished();
    }

    quint16 port() const { return port_; }

private:
    QProcess process_;
    quint16 port_ = 0;
};

struct Row {
    int sales = 0;
    double openMs = 0;
    double openCpuMs = 0;
    double openStallMs = 0;
    double listMs = 0;
    double listCpuMs = 0;
    double keystrokeMs = 0;
    double saleMedianMs = 0;
    double saleP99Ms = 0;
    double saleCpuMedianMs = 0;
    double salePagesRead = 0; // per sale, over the day
    double openPagesRead = 0;
    double saleReferenceMs = 0; // the reference work's median processor time, beside the sales
    double openReferenceMs = 0; // and beside the openings
    double daySyncMs = 0;
    double daySyncStallMs = 0;
    double daySyncBusyMs = 0; // the loop's own processor time in its longest gap
    double idleStallMs = 0;
    double idleBusyMs = 0;
    double memoryMiB = 0;
    double fileMiB = 0;
};

// The till on the device, as the app opens it, with the register's product list kept open.
class Shop {
public:
    explicit Shop(quint16 port) : store_(std::make_shared<MemorySecureStore>()), secrets_(store_, HardwareSigilbox(Sigilbox(noKeyPlugin_)))
    {
        const testing::TestDevice device = tillDevice();
        runTask(secrets_.saveEnrolment(DeviceEnrolment(device.chain, company().anchor, company().secret,
                                                       {QStringLiteral("127.0.0.1:%1").arg(port)})));
        runTask(store_->write(defaultStoreService, "pos.local.device_key", QString::fromLatin1(device.key.privateScalar().toBase64())));
    }

    static testing::TestDevice tillDevice()
    {
        const P256SoftwareKey key = testing::TestCompany::keyFor(terminal, 40);
        CertificateChain chain = company().branchHead.chain;
        chain.prepend(company().issue(key, DeviceRole::staff, company().branchHead.key, QStringLiteral("b1")));
        return testing::TestDevice{key, chain};
    }

    // Opens the till and its screen's list; gives how long the opening took, and the loop
    // thread's processor time for it in cpu.
    double open(double *cpu = nullptr)
    {
        const double startCpu = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        // On a loop that sleeps while it waits (for the Head, say), so that the processor time is
        // the till's own work; the longest stall is kept too.
        bench::StallWatch watch;
        watch.start();
        till_ = bench::runOnLoop(openTillOnDevice(branch, "Cabang Utama", terminal, secrets_, "TRM-400", terminal,
                                                  "Kasir 400", std::nullopt,
                                                  TillDeviceOptions{.clock = &clock_, .folder = folder()}));
        watch.stop();
        openStallMs_ = watch.longestMs();
        const double took = msSince(start);
        if (cpu)
            *cpu = threadCpuMs() - startCpu;
        screen_ = till_->repository().watchProducts(branch);
        QObject::connect(screen_.get(), &ProductSubscription::productsChanged, screen_.get(),
                         [this](const QList<PosProduct> &products) { shown_ = products; });
        testing::spinUntil([&] { return !shown_.isEmpty(); }, 10min);
        return took;
    }

    void close()
    {
        screen_.reset();
        runTask(till_->close());
        till_.reset();
    }

    QString folder() const { return dir_.filePath("till"); }
    LocalPosRepository &repository() { return till_->repository(); }
    TillSync &sync() { return *till_->sync(); }
    SqliteDatabase &database() { return till_->database(); }
    const QList<PosProduct> &shown() const { return shown_; }

    // A shift of count sales, each of one product without variants and two of a variant; gives
    // each createSale's time.
    std::vector<double> sellDay(int count, std::vector<double> *cpu = nullptr, std::vector<double> *references = nullptr)
    {
        const Shift shift = runTask(repository().openShift(branch, ani, "", 0, terminal));
        std::vector<double> times;
        times.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            const SaleDraft draft = nextDraft(shift);
            const double startCpu = threadCpuMs();
            const auto start = std::chrono::steady_clock::now();
            runTask(repository().createSale(draft), 1min);
            times.push_back(msSince(start));
            if (cpu)
                cpu->push_back(threadCpuMs() - startCpu);
            if (references)
                references->push_back(referenceCpuMs());
        }
        runTask(repository().closeShift(shift.id, 0, ""));
        return times;
    }

    int sold() const { return sold_; }
    double openStallMs() const { return openStallMs_; }

private:
    SaleDraft nextDraft(const Shift &shift)
    {
        std::uniform_int_distribution<int> plain(0, plainItems - 1);
        std::uniform_int_distribution<int> withVariants(plainItems, plainItems + itemsWithVariants - 1);
        const int a = plain(random_);
        const int b = withVariants(random_);
        const QString bId = QStringLiteral("item-%1").arg(b, 5, 10, QLatin1Char('0'));
        const QList<PosCartLine> lines{
            {.productId = QStringLiteral("item-%1").arg(a, 5, 10, QLatin1Char('0')), .name = QStringLiteral("Produk %1").arg(a),
             .unitPrice = 1000 + a, .qty = 1},
            {.productId = bId, .name = QStringLiteral("Produk %1 Besar").arg(b), .unitPrice = 2001 + b, .qty = 2,
             .variantId = bId + QStringLiteral("-v1")}};
        const CartTotals totals = computeTotals(lines, Discount::none(), 11);
        ++sold_;
        return {.branchId = branch,
                .terminalId = terminal,
                .shiftId = shift.id,
                .cashierId = shift.cashierId,
                .cashierName = shift.cashierName,
                .lines = lines,
                .totals = totals,
                .payment = PosPayment::settle(PosPaymentMethod::cash, totals.total + 500, totals.total),
                .orderDiscount = Discount::none(),
                .clientSaleId = QStringLiteral("0190a1b2-0000-7000-8000-%1").arg(sold_, 12, 10, QLatin1Char('0'))};
    }

    bench::ScaleClock clock_;
    QTemporaryDir dir_;
    std::shared_ptr<MemorySecureStore> store_;
    Messenger noKeyPlugin_;
    TillSecrets secrets_;
    std::unique_ptr<LocalTill> till_;
    std::unique_ptr<ProductSubscription> screen_;
    QList<PosProduct> shown_;
    std::mt19937 random_{7};
    int sold_ = 0;
    double openStallMs_ = 0;
};

// One exchange with its longest stall of the loop, as wall time and as the loop's own work.
struct Watched {
    std::optional<SyncResult> result;
    double stallMs = 0;
    double busyMs = 0;
};

Watched exchangeWatched(Shop &shop)
{
    bench::StallWatch watch;
    watch.start();
    std::optional<SyncResult> result = bench::runOnLoop(shop.sync().syncNow());
    // The screen's list takes in what the exchange brought on the loop, after it.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    watch.stop();
    return {std::move(result), watch.longestMs(), watch.longestBusyMs()};
}

Row measure(Shop &shop, const QString &typed)
{
    Row row;
    row.sales = shop.sold();
    {
        // Opened a few times: the median, since one opening's processor time on a busy machine
        // varies more than what history adds to it; the longest stall of all of them.
        std::vector<double> walls, cpus, pages, references;
        for (int i = 0; i < openings; ++i) {
            shop.close();
            double cpu = 0;
            walls.push_back(shop.open(&cpu));
            cpus.push_back(cpu);
            pages.push_back(pagesRead(shop.database()));
            row.openStallMs = std::max(row.openStallMs, shop.openStallMs());
            for (int j = 0; j < 5; ++j)
                references.push_back(referenceCpuMs());
        }
        row.openMs = percentile(walls, 0.5);
        row.openCpuMs = percentile(cpus, 0.5);
        row.openPagesRead = percentile(pages, 0.5);
        row.openReferenceMs = percentile(references, 0.5);
    }

    {
        // On a loop that sleeps while the list is read elsewhere: the processor time is the loop's.
        const double startCpu = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        QEventLoop loop;
        auto subscription = shop.repository().watchProducts(branch);
        bool given = false;
        QObject::connect(subscription.get(), &ProductSubscription::productsChanged, subscription.get(),
                         [&](const QList<PosProduct> &) {
                             given = true;
                             loop.quit();
                         });
        if (!given)
            loop.exec();
        row.listMs = msSince(start);
        row.listCpuMs = threadCpuMs() - startCpu;
    }
    {
        std::vector<double> times;
        for (int i = 0; i < 21; ++i) {
            const QString query = typed.left(1 + i % typed.size());
            const auto start = std::chrono::steady_clock::now();
            qsizetype matching = 0;
            for (const PosProduct &product : shop.shown())
                matching += product.matches(query) ? 1 : 0;
            times.push_back(msSince(start));
            benchmark::DoNotOptimize(matching);
        }
        row.keystrokeMs = percentile(times, 0.5);
    }
    std::vector<double> dayCpu;
    std::vector<double> references;
    const double pagesBefore = pagesRead(shop.database());
    const std::vector<double> day = shop.sellDay(salesPerDay, &dayCpu, &references);
    row.salePagesRead = (pagesRead(shop.database()) - pagesBefore) / salesPerDay;
    row.saleReferenceMs = percentile(references, 0.5);
    row.saleCpuMedianMs = percentile(dayCpu, 0.5);
    row.saleMedianMs = percentile(day, 0.5);
    row.saleP99Ms = percentile(day, 0.99);
    {
        const auto start = std::chrono::steady_clock::now();
        const Watched watched = exchangeWatched(shop);
        row.daySyncMs = msSince(start);
        row.daySyncStallMs = watched.stallMs;
        row.daySyncBusyMs = watched.busyMs;
        if (!watched.result || watched.result->sent < salesPerDay)
            std::fprintf(stderr, "the day's sync sent %d batches\n", watched.result ? watched.result->sent : -1);
    }
    const Watched idle = exchangeWatched(shop);
    row.idleStallMs = idle.stallMs;
    row.idleBusyMs = idle.busyMs;
    row.memoryMiB = residentMiB();
    row.fileMiB = folderMiB(shop.folder());
    return row;
}

void print(const Row &row)
{
    std::printf("| %7d | %6.0f (%5.0f, %5.0f) | %5.1f | %6.0f | %6.1f (%5.1f) | %6.3f | %6.2f / %6.2f (%5.2f) | %5.2f | %6.1f | %6.0f | %6.1f (%5.1f) | %6.1f (%5.1f) | %6.1f | %6.1f |\n",
                row.sales, row.openMs, row.openCpuMs, row.openStallMs, row.openCpuMs / row.openReferenceMs, row.openPagesRead, row.listMs,
                row.listCpuMs, row.keystrokeMs, row.saleMedianMs, row.saleP99Ms, row.saleCpuMedianMs,
                row.saleCpuMedianMs / row.saleReferenceMs, row.salePagesRead, row.daySyncMs, row.daySyncStallMs, row.daySyncBusyMs, row.idleStallMs,
                row.idleBusyMs, row.memoryMiB, row.fileMiB);
    std::fflush(stdout);
}

// What the file holds per sale, by table: the bytes of its stored values (no page or index
// overhead), divided by the sales held.
void printStorage(SqliteDatabase &database, const QString &folder, int sales)
{
    if (sales == 0)
        return;
    const auto bytes = [&](const std::string &sql) {
        SqliteStatement statement(database.handle(), sql);
        statement.step();
        return double(statement.intAt(0));
    };
    std::printf("\nStored bytes per sale at %d sales (values only):\n", sales);
    const std::vector<std::pair<std::string, std::string>> tables{
        {"_sync_batches (signed batch text)", "SELECT coalesce(sum(length(batch) + length(scope) + length(author) + 16), 0) FROM _sync_batches"},
        {"_sync_rows pos_sales", "SELECT coalesce(sum(length(columns) + length(row_id) + length(tbl)), 0) FROM _sync_rows WHERE tbl = 'pos_sales'"},
        {"_sync_rows pos_sale_lines", "SELECT coalesce(sum(length(columns) + length(row_id) + length(tbl)), 0) FROM _sync_rows WHERE tbl = 'pos_sale_lines'"},
        {"_sync_rows catalog_stock_movements",
         "SELECT coalesce(sum(length(columns) + length(row_id) + length(tbl)), 0) FROM _sync_rows WHERE tbl = 'catalog_stock_movements'"},
        {"pos_sales", "SELECT coalesce(sum(length(id) + length(number) + length(branch_id) + length(terminal_id) + length(shift_id)"
                      " + length(cashier_id) + length(payment_method) + 8 * 9 + length(order_discount_type) + length(created_at)), 0) FROM pos_sales"},
        {"pos_sale_lines", "SELECT coalesce(sum(length(id) + length(sale_id) + length(item_id) + coalesce(length(variant_id), 0)"
                           " + length(name) + length(discount_type) + 8 * 4), 0) FROM pos_sale_lines"},
        {"catalog_stock_movements", "SELECT coalesce(sum(length(id) + length(branch_id) + length(item_id) + length(variant_id) + 8"
                                    " + coalesce(length(reason), 0) + coalesce(length(reference_type), 0)"
                                    " + coalesce(length(reference_id), 0) + coalesce(length(created_at), 0)), 0) FROM catalog_stock_movements"},
    };
    for (const auto &[name, sql] : tables)
        std::printf("  %-40s %8.0f bytes\n", name.c_str(), bytes(sql) / sales);
    std::printf("  %-40s %8.0f bytes\n", "whole file (pages, indexes, free space)", folderMiB(folder) * 1024 * 1024 / sales);
    std::fflush(stdout);
}

void tillThroughAYear(benchmark::State &state)
{
    ensureApplication();
    for (auto _ : state) {
        HeadProcess head;
        if (head.port() == 0) {
            state.SkipWithError("the Head did not start");
            return;
        }
        Shop shop(head.port());
        shop.open();
        std::printf("| sales | open ms (cpu, stall) | open cpu / ref | open pages read | list ms (cpu) | key ms | sale median / p99 ms (cpu median) | sale cpu / ref | pages read per sale | day sync ms | sync stall (busy) ms | idle stall (busy) ms | RSS MiB | file MiB |\n"
                    "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
        std::vector<Row> rows;
        int days = 0;
        for (const int size : sizes()) {
            while (shop.sold() + salesPerDay <= size) {
                shop.sellDay(salesPerDay);
                if (++days % daysPerSync == 0)
                    runTask(shop.sync().syncNow(), 10min);
            }
            runTask(shop.sync().syncNow(), 10min);
            rows.push_back(measure(shop, QStringLiteral("Produk 12")));
            print(rows.back());
        }
        printStorage(shop.database(), shop.folder(), rows.back().sales);
        const Row &first = rows.front();
        const Row &last = rows.back();
        state.counters["sales"] = last.sales;
        state.counters["open_x"] = last.openMs / first.openMs;
        state.counters["list_x"] = last.listMs / first.listMs;
        state.counters["keystroke_x"] = last.keystrokeMs / std::max(first.keystrokeMs, 1e-6);
        state.counters["sale_median_x"] = last.saleMedianMs / first.saleMedianMs;
        state.counters["sale_cpu_median_x"] = last.saleCpuMedianMs / first.saleCpuMedianMs;
        state.counters["open_cpu_x"] = last.openCpuMs / first.openCpuMs;
        state.counters["sale_cpu_per_ref_x"] = (last.saleCpuMedianMs / last.saleReferenceMs) / (first.saleCpuMedianMs / first.saleReferenceMs);
        state.counters["open_cpu_per_ref_x"] = (last.openCpuMs / last.openReferenceMs) / (first.openCpuMs / first.openReferenceMs);
        state.counters["list_cpu_x"] = last.listCpuMs / first.listCpuMs;
        state.counters["sale_p99_x"] = last.saleP99Ms / first.saleP99Ms;
        state.counters["day_sync_x"] = last.daySyncMs / first.daySyncMs;
        double stall = 0;
        for (const Row &row : rows)
            stall = std::max({stall, row.daySyncStallMs, row.idleStallMs, row.openStallMs});
        state.counters["longest_stall_ms"] = stall;
        double busy = 0;
        for (const Row &row : rows)
            busy = std::max({busy, row.daySyncBusyMs, row.idleBusyMs});
        state.counters["longest_busy_stall_ms"] = busy;
        state.counters["memory_growth_MiB"] = last.memoryMiB - first.memoryMiB;
        state.counters["file_MiB"] = last.fileMiB;
        shop.close();
    }
}

BENCHMARK(tillThroughAYear)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
} // namespace kuvra
