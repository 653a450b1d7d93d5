// Received batches applied through the replica into a fresh encrypted database, against the same
// rows inserted with one prepared statement in one transaction into the same kind of database;
// and installing a 100,000-row snapshot on the event loop's connection and on a worker thread's:
// its rate, peak memory and the longest the event loop stood still meanwhile.
#include "sync/access_policy.h"
#include "sync/clock.h"
#include "sync/crypto_util.h"
#include "sync/exchange.h"
#include "sync/replica.h"
#include "sync/signing.h"
#include "sync/sqlite_database.h"
#include "sync/sqlite_store.h"
#include "support/run_task.h"
#include "till_setup.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace kuvra {
namespace {

using bench::finished;
using bench::noteColumns;
using bench::notesManifest;
using bench::openNotesDatabase;
using bench::secondsSince;
using bench::startMs;
using bench::StallWatch;

// Both benchmarks feed a freshly opened Till with data signed by the one author its key directory
// knows, and report manual time, so that setup never counts. The receive benchmark signs its
// batches once, then in each iteration times the plain insert and the replica on separate files,
// adding up seconds for each side so that its ratios compare totals. The snapshot benchmark
// builds, signs and installs a new snapshot in each iteration, reading memory from /proc and
// stalls from a watch on the event loop.
constexpr int batchCount = 100;
// With batchCount this makes 100 × 100 = 10,000 rows for each side of the comparison in every
// iteration.
constexpr int changesPerBatch = 100;
// An exchange sizes its runs of batches to take about runBudget each; on the machines measured
// that comes to about 1,000 of these changes, and the apply here takes runs of that size.
constexpr std::size_t runChanges = 1000;

// Time stands still one second after startMs, the stamp that every change and snapshot here
// carries, so received stamps lie 1,000 ms in the past however long a run takes. Scheduling drops
// the callback and gives back a null timer, so no timed work mixes with the measurement.
class FixedClock final : public Clock {
public:
    std::int64_t nowMs() const override { return startMs + 1000; }
    std::unique_ptr<ScheduledTimer> schedule(std::chrono::milliseconds, std::function<void()>) override { return {}; }
};

// This thread's CPU time: on a shared machine the wall clock also counts the time other programs
// held the processor, which the two sides of a ratio need not get alike.
double threadCpuSeconds()
{
    timespec now{};
    // The reading covers the calling thread alone, so only the difference between two readings on
    // the same thread means anything, and work done on other threads is absent from it.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Gives a 32-byte private scalar that is zero but for its last byte, so that different arguments
// make different keys and every run makes the same ones.
QByteArray scalar(char last)
{
    QByteArray bytes(32, '\0');
    bytes[31] = last;
    return bytes;
}

std::vector<ChangeBatch> signedBatches(const P256SoftwareKey &author)
{
    std::vector<ChangeBatch> batches;
    for (int b = 0; b < batchCount; ++b) {
        std::vector<Change> changes;
        for (int c = 0; c < changesPerBatch; ++c) {
            // The row number runs on across batches and doubles as the counter of the change's
            // stamp. All changes share startMs, so this counter alone orders them: batch 1 holds
            // 100 to 199, after batch 0's 0 to 99.
            const int n = b * changesPerBatch + c;
            changes.emplace_back(Hlc(startMs, n, author.deviceId()), "notes", QStringLiteral("row-%1").arg(n),
                                 ChangeOp::insert, noteColumns(n));
        }
        // Sequence numbers start at 1 and leave no gap between batches: b = 0 starts at 1, b = 1
        // at 101, and the last, b = 99, at 9,901.
        const ChangeBatch batch({.minApp = "1.2.0", .company = "co-bench", .scope = SyncScope::kiosk("b1"),
                                 .author = author.deviceId(), .seqFrom = std::int64_t(b) * changesPerBatch + 1,
                                 .changes = std::move(changes)});
        // The signature is made over the finished batch's signing bytes, so the changes have to be
        // complete before this point.
        batches.push_back(batch.withSignature(signP256Deterministic(author.privateScalar(), batch.signingBytes())));
    }
    return batches;
}

using kuvra::bench::ensureApplication;

struct Till {
    // installOnWorker: snapshot installs on a worker thread over a second connection (WAL only).
    Till(const QString &path, bool writeAheadLog, const P256SoftwareKey &author, bool installOnWorker = false)
        : database(openNotesDatabase(path, writeAheadLog)),
          keys({{author.deviceId(), author.publicKey()}}),
          store(database, notesManifest()),
          replica({.clock = HlcClock(self.deviceId(), clock), .company = "co-bench", .keys = &keys, .manifest = notesManifest(),
                   .policy = &AllowAllPolicy::instance(), .scopes = {SyncScope::kiosk("b1")}, .signer = &self,
                   .store = &store,
                   .openConnection = installOnWorker ? std::function<std::unique_ptr<SqliteDatabase>()>([path] {
                       return std::make_unique<SqliteDatabase>(bench::openSecondConnection(path));
                   })
                                                     : nullptr})
    {
        // Loading finishes inside the constructor, so callers that start their clock after
        // building a Till leave it out of the figure.
        finished(replica.load());
    }

    // The order of these members matters: each is built after those it uses and destroyed before
    // them. The replica holds pointers to the keys, the signer and the store, so it comes last and
    // goes first.
    FixedClock clock;
    P256SoftwareKey self = P256SoftwareKey::fromPrivateScalar("pos-000001", scalar(7));
    SqliteDatabase database;
    MapKeyDirectory keys;
    SqliteSyncStore store;
    Replica replica;
};

// The first argument chooses write-ahead logging, the second whether batches go in as runs or one
// by one. Only the replica's seconds become the iteration time; the plain insert shows up in the
// counters alone.
void receiveAgainstPlainInsert(benchmark::State &state)
{
    const bool writeAheadLog = state.range(0) == 1;
    const bool inRuns = state.range(1) == 1;
    const P256SoftwareKey author = P256SoftwareKey::fromPrivateScalar("head-hq", scalar(3));
    const std::vector<ChangeBatch> batches = signedBatches(author);
    double plainSeconds = 0;
    double replicaSeconds = 0;
    double plainCpu = 0;
    double replicaCpu = 0;
    for (auto _ : state) {
        double thisRound = 0;
        QTemporaryDir dir;
        {
            // The database is opened before the clock starts, and the enclosing block closes it
            // before the till is measured.
            SqliteDatabase plain = openNotesDatabase(dir.filePath("plain.db"), writeAheadLog);
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuSeconds();
            // Without an explicit transaction SQLite would commit after every row, and the
            // baseline would mostly measure commits.
            plain.execute("BEGIN IMMEDIATE");
            SqliteStatement insert(plain.handle(), "INSERT INTO notes (id, body, count, pinned) VALUES (?, ?, ?, ?)");
            for (int n = 0; n < batchCount * changesPerBatch; ++n) {
                insert.bindText(1, QStringLiteral("row-%1").arg(n))
                    .bindText(2, QStringLiteral("note number %1").arg(n))
                    .bindInt(3, n)
                    .bindInt(4, n % 2 == 0 ? 1 : 0);
                insert.run();
                // SQLite refuses new bindings on a statement that has been stepped but not reset.
                insert.reset();
            }
            plain.execute("COMMIT");
            plainSeconds += secondsSince(start);
            plainCpu += threadCpuSeconds() - cpuStart;
        }
        {
            Till till(dir.filePath("till.db"), writeAheadLog, author);
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuSeconds();
            if (inRuns) {
                // As an exchange takes batches that arrived together: runs of runChanges.
                const std::size_t perRun = runChanges / changesPerBatch;
                // With 1,000 changes per run and 100 per batch, perRun is 10, so the 100 batches
                // take ten calls; the minimum keeps a shorter last run within the vector. Each run
                // is copied, not moved, because later iterations use the same batches again.
                for (std::size_t from = 0; from < batches.size(); from += perRun) {
                    const auto to = batches.begin() + std::ptrdiff_t(std::min(batches.size(), from + perRun));
                    finished(till.replica.receiveAll(std::vector<ChangeBatch>(batches.begin() + std::ptrdiff_t(from), to)));
                }
            } else {
                for (const ChangeBatch &batch : batches)
                    finished(till.replica.receive(batch));
            }
            // Read while the till is still open, so that closing its database is not counted.
            thisRound = secondsSince(start);
            replicaCpu += threadCpuSeconds() - cpuStart;
            replicaSeconds += thisRound;
        }
        state.SetIterationTime(thisRound);
    }
    const double changes = double(batchCount * changesPerBatch) * double(state.iterations());
    state.counters["replica_changes_per_s"] = changes / replicaSeconds;
    state.counters["plain_rows_per_s"] = changes / plainSeconds;
    // A value of 1 means the replica keeps up with plain inserts; 0.1 s of plain inserts against
    // 0.4 s in the replica gives 0.25.
    state.counters["ratio"] = plainSeconds / replicaSeconds;
    state.counters["cpu_ratio"] = plainCpu / replicaCpu;
}

// Finds the line that starts with field, colon included, and reads the number after it: strtol
// skips the blanks and stops at the unit, so "VmRSS:   51200 kB" gives 51200. The result is -1
// when the file cannot be read or no line matches.
long kilobytesOf(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    }
    return -1;
}

void installSnapshot100k(benchmark::State &state)
{
    ensureApplication();
    const bool onWorker = state.range(0) == 1;
    double longestStallMs = 0;
    double longestBusyMs = 0;
    double installSeconds = 0;
    const P256SoftwareKey head = P256SoftwareKey::fromPrivateScalar("head-hq", scalar(3));
    double peakMegabytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        // Declared outside the block that fills it, so that the unsigned copy is destroyed before
        // the memory baseline is read.
        std::optional<Snapshot> snapshot;
        {
            Snapshot::Fields fields;
            fields.minApp = "1.2.0";
            fields.company = "co-bench";
            fields.scope = SyncScope::kiosk("b1");
            fields.signer = "head-hq";
            fields.cut = {{"head-hq", 100'000}};
            fields.at = startMs;
            for (int n = 0; n < 100'000; ++n) {
                RowState::Columns columns;
                for (auto &[name, value] : noteColumns(n))
                    columns.emplace_back(name, ColumnValue{value, Hlc(startMs, n % 100'000, "head-hq")});
                fields.rows.emplace(RowKey{"notes", QStringLiteral("row-%1").arg(n)}, RowState(std::move(columns)));
            }
            const Snapshot unsignedSnapshot(std::move(fields));
            snapshot = unsignedSnapshot.withSignature(signP256Deterministic(head.privateScalar(), unsignedSnapshot.signingBytes()));
        }
        // Write-ahead logging is on for both variants, since the worker's second connection needs
        // it and the two figures should differ only in the thread.
        Till till(dir.filePath("till.db"), true, head, onWorker);
        StallWatch watch;
        // Peak resident memory from here on; writing 5 resets the kernel's high-water mark.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = kilobytesOf("VmRSS:");
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        watch.start();
        // The install is awaited on a running event loop, which is what lets the watch notice when
        // the loop stands still.
        if (bench::runOnLoop(till.replica.installSnapshot(std::move(*snapshot))) != SnapshotResult::installed)
            state.SkipWithError("the snapshot was not installed");
        watch.stop();
        // From the call to the caller hearing back; closing the file afterwards is not timed.
        const double seconds = secondsSince(start);
        installSeconds += seconds;
        state.SetIterationTime(seconds);

        state.PauseTiming();
        // Growth is the peak since the reset less the resident size just before the install: from
        // 204,800 kB to a peak of 256,000 kB is 51,200 / 1,024 = 50 MiB. Memory and stalls keep
        // the worst iteration, while the row rate averages over all of them.
        peakMegabytes = std::max(peakMegabytes, double(kilobytesOf("VmHWM:") - before) / 1024.0);
        longestStallMs = std::max(longestStallMs, watch.longestMs());
        longestBusyMs = std::max(longestBusyMs, watch.longestBusyMs());
        state.ResumeTiming();
    }
    state.counters["peak_rss_growth_MiB"] = peakMegabytes;
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["longest_busy_ms"] = longestBusyMs;
    state.counters["rows_per_s"] = 100'000.0 * double(state.iterations()) / installSeconds;
}

// The product of the two lists gives four variants, each run for three iterations.
BENCHMARK(receiveAgainstPlainInsert)->ArgsProduct({{1, 0}, {1, 0}})->ArgNames({"wal", "runs"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(installSnapshot100k)->Arg(0)->Arg(1)->ArgName("worker")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
} // namespace kuvra
