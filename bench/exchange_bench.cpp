// One replication exchange on loopback TCP that brings 10,000 changes (100 batches of 100) from
// the test Head's sync peer into a fresh encrypted replica, against the same signed batches
// applied straight through a fresh replica set up the same way, measured in the same run.
#include "fixtures/test_company.h"
#include "head/sync_peer.h"
#include "head/test_head.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "sync/access_policy.h"
#include "sync/certificate.h"
#include "sync/exchange.h"
#include "sync/replica.h"
#include "sync/session.h"
#include "sync/signing.h"
#include "sync/socket_channel.h"
#include "sync/sqlite_store.h"
#include "till_setup.h"

#include <QCoreApplication>
#include <QThread>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::runTask;

constexpr int batchCount = 100;
constexpr int changesPerBatch = 100;
// An exchange sizes its runs of batches to take about runBudget each; on the machines measured
// that comes to about 1,000 of these changes, and the apply here takes runs of that size.
constexpr std::size_t runChanges = 1000;
const SyncScope kiosk = SyncScope::kiosk("b1");

using kuvra::bench::ensureApplication;
using kuvra::bench::company;

// The company's staff till of branch b1 on a fresh encrypted file in write-ahead-log mode: a
// directory that knows its own chain, a role policy and a loaded replica of kiosk:b1.
struct Till {
    Till(Clock &clock, const QString &path)
        : signer(std::make_shared<P256SoftwareKey>(company().staff.key)),
          database(bench::openNotesDatabase(path, true)),
          directory(company().anchor),
          policy(directory),
          store(database, bench::notesManifest()),
          replica({.clock = HlcClock(company().staff.id(), clock), .company = company().company, .keys = &directory,
                   .manifest = bench::notesManifest(), .policy = &policy, .scopes = {kiosk}, .signer = signer.get(),
                   .store = &store})
    {
        directory.add(company().staff.chain);
        runTask(replica.load());
    }

    std::shared_ptr<P256SoftwareKey> signer;
    SqliteDatabase database;
    CertificateDirectory directory;
    RolePolicy policy;
    SqliteSyncStore store;
    Replica replica;
};

QCoro::Task<std::unique_ptr<SecureSession>> openSession(Till &till, Clock &clock, quint16 port)
{
    auto connecting = SocketFrameChannel::connect("127.0.0.1", port, 3s);
    std::unique_ptr<FrameChannel> channel = co_await std::move(connecting);
    auto handshake = initiateSession(std::move(channel), company().anchor, &till.directory,
                                     SessionIdentity(company().staff.chain, till.signer), {}, company().secret,
                                     SessionOptions{.clock = &clock});
    std::unique_ptr<SecureSession> session = co_await std::move(handshake);
    co_return session;
}

// The test Head on a thread of its own, as the Head is a program of its own: its work of building
// and sealing every batch it sends does not count as the till's loop standing still.
class HeadThread {
public:
    explicit HeadThread(testing::SyncPeer &peer)
    {
        thread_.start();
        context_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &context_,
            [this, &peer] {
                head_ = std::make_unique<testing::TestHead>(company(), clock_);
                head_->sync = &peer;
            },
            Qt::BlockingQueuedConnection);
    }

    ~HeadThread()
    {
        QMetaObject::invokeMethod(&context_, [this] { head_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    quint16 port() const { return head_->port(); }

private:
    testing::ManualClock clock_{bench::startMs};
    QThread thread_;
    QObject context_;
    std::unique_ptr<testing::TestHead> head_;
};

// Connects, runs one exchange and hands back what it moved.
QCoro::Task<SyncResult> exchangeOnce(Till &till, Clock &clock, quint16 port)
{
    auto opening = openSession(till, clock, port);
    std::unique_ptr<SecureSession> session = co_await std::move(opening);
    auto exchanging = exchange(*session, till.directory, till.replica, ExchangeOptions{.clock = &clock});
    SyncResult result = co_await std::move(exchanging);
    co_return result;
}

// The batches through Replica::receiveAll in the runs an exchange makes of batches that arrived
// together; the number applied.
QCoro::Task<int> applyAll(Replica &replica, const std::vector<ChangeBatch> &batches)
{
    int applied = 0;
    const std::size_t perRun = runChanges / changesPerBatch;
    for (std::size_t from = 0; from < batches.size(); from += perRun) {
        const auto to = batches.begin() + std::ptrdiff_t(std::min(batches.size(), from + perRun));
        auto receiving = replica.receiveAll(std::vector<ChangeBatch>(batches.begin() + std::ptrdiff_t(from), to));
        const std::vector<Replica::Received> run = co_await std::move(receiving);
        for (const Replica::Received &received : run)
            applied += received.result == ReceiveResult::applied ? 1 : 0;
    }
    co_return applied;
}

// Timed per round: the exchange from connecting to the session's close. The raw apply of the same
// batches into a fresh replica is timed in the same round and reported beside it.
void exchangeAgainstRawApply(benchmark::State &state)
{
    ensureApplication();
    testing::ManualClock clock(bench::startMs);
    testing::SyncPeer peer(company(), bench::notesManifest());
    peer.scopes = {kiosk};
    std::vector<ChangeBatch> batches;
    for (int b = 0; b < batchCount; ++b) {
        std::vector<LocalWrite> writes;
        for (int c = 0; c < changesPerBatch; ++c) {
            const int n = b * changesPerBatch + c;
            writes.push_back(LocalWrite{"notes", QStringLiteral("row-%1").arg(n), ChangeOp::insert, bench::noteColumns(n)});
        }
        batches.push_back(peer.write(company().head, kiosk, writes, clock.nowMs()));
    }
    HeadThread head(peer);

    double exchangeSeconds = 0;
    double rawSeconds = 0;
    double longestStallMs = 0;
    double longestBusyMs = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        {
            Till raw(clock, dir.filePath("raw.db"));
            raw.directory.add(company().head.chain);
            const auto start = std::chrono::steady_clock::now();
            const int applied = runTask(applyAll(raw.replica, batches));
            rawSeconds += bench::secondsSince(start);
            if (applied != batchCount) {
                state.SkipWithError("the raw apply did not take every batch");
                return;
            }
        }
        double thisRound = 0;
        {
            Till till(clock, dir.filePath("till.db"));
            bench::StallWatch watch;
            const auto start = std::chrono::steady_clock::now();
            watch.start();
            const SyncResult result = bench::runOnLoop(exchangeOnce(till, clock, head.port()));
            watch.stop();
            thisRound = bench::secondsSince(start);
            longestStallMs = std::max(longestStallMs, watch.longestMs());
            longestBusyMs = std::max(longestBusyMs, watch.longestBusyMs());
            exchangeSeconds += thisRound;
            if (result.applied != batchCount || !result.refusals.empty() || !result.problems.empty()) {
                state.SkipWithError("the exchange did not bring every batch cleanly");
                return;
            }
        }
        state.SetIterationTime(thisRound);
    }
    const double changes = double(batchCount * changesPerBatch) * double(state.iterations());
    state.counters["exchange_changes_per_s"] = changes / exchangeSeconds;
    state.counters["raw_apply_changes_per_s"] = changes / rawSeconds;
    state.counters["vs_raw_apply"] = rawSeconds / exchangeSeconds;
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["longest_busy_ms"] = longestBusyMs;
}

BENCHMARK(exchangeAgainstRawApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace kuvra
