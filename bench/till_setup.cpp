/*
 * Prepares the encrypted SQLite files, sample rows and process-wide objects the benchmarks share,
 * and measures how late an event loop runs. A database is opened, then keyed through
 * hardenDatabase, then given its journal settings and tables, in that order. StallWatch compares
 * wall-clock and CPU readings between timer ticks; start, the ticks and stop must share one
 * thread, because the CPU clock read is the calling thread's. The key, the company and the
 * application are made on first use and reused afterwards.
 */
#include "till_setup.h"

#include <QCoreApplication>

#include "pos_till/till_schema.h"
#include "sync/allocator_setup.h"
#include "sync/sqlite_store.h"

#include <QTimer>

#include <algorithm>
#include <ctime>

namespace kuvra::bench {

const QByteArray &databaseKey()
{
    static const QByteArray key(32, '\x5a');
    return key;
}

SqliteDatabase openNotesDatabase(const QString &path, bool writeAheadLog)
{
    SqliteDatabase database = SqliteDatabase::open(path);
    hardenDatabase(database, databaseKey());
    if (writeAheadLog)
        database.execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    // Without IF NOT EXISTS this fails on a file that already has notes, so the path must name a
    // fresh database.
    database.execute("CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT, count INTEGER, pinned INTEGER)");
    return database;
}

SqliteDatabase openTillDatabase(const QString &path)
{
    SqliteDatabase database = SqliteDatabase::open(path);
    hardenDatabase(database, databaseKey());
    database.execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    database.execute(tillSchema());
    return database;
}

SyncManifest notesManifest()
{
    return SyncManifest({{"notes", TableSpec{MergeKind::record, ScopeLevel::kiosk, std::nullopt, {}}}});
}

SyncColumns noteColumns(int n)
{
    // Note 3 has the body "note number 3", count 3 and pinned false; even numbers are pinned.
    return {{"body", QStringLiteral("note number %1").arg(n)}, {"count", std::int64_t(n)}, {"pinned", n % 2 == 0}};
}

SqliteDatabase openSecondConnection(const QString &path)
{
    SqliteDatabase database = SqliteDatabase::open(path);
    hardenDatabase(database, databaseKey());
    // WAL mode is stored in the file, but synchronous belongs to each connection and has to be set
    // again here.
    database.execute("PRAGMA synchronous = NORMAL");
    return database;
}

namespace {

// The calling thread's CPU time in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

struct StallWatch::Timer {
    QTimer timer;
    std::chrono::steady_clock::time_point last;
    double lastCpuMs = 0;
};

StallWatch::StallWatch() : timer_(std::make_unique<Timer>())
{
    // Ten milliseconds apart: a stall shows as lateness whatever the interval, and a shorter one
    // has the loop all but spinning between ticks, taking a processor from the work it watches.
    constexpr int intervalMs = 10;
    timer_->timer.setInterval(intervalMs);
    timer_->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_->timer, &QTimer::timeout, [this] {
        const auto now = std::chrono::steady_clock::now();
        // A tick 25 ms after the previous one is 15 ms late.
        const double late = std::chrono::duration<double, std::milli>(now - timer_->last).count() - intervalMs;
        longestMs_ = std::max(longestMs_, late);
        timer_->last = now;
        const double cpu = threadCpuMs();
        longestBusyMs_ = std::max(longestBusyMs_, cpu - timer_->lastCpuMs);
        timer_->lastCpuMs = cpu;
    });
}

// Defined here, where Timer is complete, because unique_ptr cannot delete an incomplete type.
StallWatch::~StallWatch() = default;

void StallWatch::start()
{
    longestMs_ = 0;
    longestBusyMs_ = 0;
    timer_->last = std::chrono::steady_clock::now();
    timer_->lastCpuMs = threadCpuMs();
    timer_->timer.start();
}

void StallWatch::stop()
{
    // The time since the last tick counts too: a loop held up to the very end stalled that long.
    const double late = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - timer_->last).count()
        - timer_->timer.interval();
    longestMs_ = std::max(longestMs_, late);
    longestBusyMs_ = std::max(longestBusyMs_, threadCpuMs() - timer_->lastCpuMs);
    timer_->timer.stop();
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ensureApplication()
{
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are
    // static.
    static int argc = 1;
    static char name[] = "kuvra_bench";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // The allocator as the app sets it up.
        setUpAllocator();
        new QCoreApplication(argc, argv);
    }
}

const testing::TestCompany &company()
{
    static const testing::TestCompany instance;
    return instance;
}

} // namespace kuvra::bench
