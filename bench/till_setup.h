#pragma once

// What the till benchmarks share: a fresh encrypted till database, either holding one app table,
// notes, with the manifest that replicates it in kiosk scope and the columns of its numbered
// rows, or holding the till's own tables; and taking a replica operation's outcome at once.
#include "fixtures/test_company.h"
#include "sync/manifest.h"
#include "sync/sqlite_database.h"
#include "sync/sync_value.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QEventLoop>
#include <QString>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace kuvra::bench {

// The QCoreApplication a benchmark's sessions and timers need, made once, and the allocator set up
// as the app sets it up.
void ensureApplication();

// The test company every benchmark's devices and Heads belong to, made once.
const testing::TestCompany &company();

// 2026-01-01T00:00:00Z, where the benchmarks' clocks stand.
inline constexpr std::int64_t startMs = 1'767'225'600'000;

const QByteArray &databaseKey();

// Opens, keys and hardens the file and creates notes (id, body, count, pinned). With
// writeAheadLog the journal is set as the till keeps it (WAL, synchronous NORMAL); without, it
// stays SQLite's default rollback journal with full syncs.
SqliteDatabase openNotesDatabase(const QString &path, bool writeAheadLog);

// notes: a record table of kiosk scope.
SyncManifest notesManifest();

// The columns of note number n.
SyncColumns noteColumns(int n);

// Opens, keys and hardens the file, sets the journal as the till keeps it (WAL, synchronous
// NORMAL) and creates the till's tables.
SqliteDatabase openTillDatabase(const QString &path);

double secondsSince(std::chrono::steady_clock::time_point start);

// Opens, keys and hardens another connection to a file made by the functions above.
SqliteDatabase openSecondConnection(const QString &path);

// Runs a task to its end on an event loop that sleeps between events, as the till's does, and
// gives back its value or rethrows its error. The tests' runner polls the loop instead, which
// takes a processor from a worker it waits for and counts as the loop's own work.
template<typename T>
T runOnLoop(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        loop.quit();
    };
    auto running = body();
    if (!result && !error)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

// A timer on the event loop that measures its own lateness: the longest the loop went without
// running it beyond its interval, which is how long a screen would have stood still.
class StallWatch {
public:
    StallWatch();
    ~StallWatch();
    void start();
    void stop();
    double longestMs() const { return longestMs_; }
    // The most processor time the loop's thread used between two ticks: the part of a stall that
    // is the loop's own work. On a loaded machine the rest is the wait for a processor.
    double longestBusyMs() const { return longestBusyMs_; }

private:
    struct Timer;
    std::unique_ptr<Timer> timer_;
    double longestMs_ = 0;
    double longestBusyMs_ = 0;
};

// The outcome of a task that finishes without waiting on anything, as the replica's operations
// and the till's store do here; aborts the run when it would wait.
template<typename T>
T finished(QCoro::Task<T> task)
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> value;
    std::exception_ptr error;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value.emplace(true);
            } else {
                value.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
    };
    auto running = run();
    if (error)
        std::rethrow_exception(error);
    if (!value) {
        std::fputs("an operation did not finish at once\n", stderr);
        std::abort();
    }
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

} // namespace kuvra::bench
