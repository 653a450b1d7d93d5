// Keeping the Head's latest backup: 64 MiB served by the test Head in 1 MiB chunks over loopback
// TCP, checked and written to a temporary folder. Reports the rate and the peak memory the
// fetch adds (each chunk goes to disk as it arrives, so about a chunk's worth), next to the bare
// calls fetching the same chunks in the same run.
#include "kuvra_people/backup_copy.h"
#include "till_setup.h"
#include "kuvra_people/link_for.h"
#include "person/backup_copies.h"

#include "fixtures/test_company.h"
#include "head/test_head.h"
#include "head_link/software_sigilbox.h"
#include "support/run_task.h"
#include "sync/bytes.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace {

using Json = nlohmann::json;
using kuvra::testing::CallAnswer;
using kuvra::testing::ReceivedCall;
using kuvra::testing::runTask;

// Measures the time and added memory of fetching a scripted 64 MiB backup, once through
// keepLatestBackup into a temporary folder and once as bare chunk calls whose data is thrown away.
// Both benchmarks build their own Head and link before timing. A round resets the kernel's peak
// mark, notes the resident size, does the fetch and takes the new peak less that size, so the
// reset has to come first.
constexpr qsizetype backupSize = 64 * 1024 * 1024;
constexpr qsizetype chunkSize = 1024 * 1024;

using kuvra::bench::ensureApplication;
using kuvra::bench::company;

// Kibibytes of a line of /proc/self/status ("VmHWM:", "VmRSS:").
std::int64_t statusKiB(const char *field)
{
    // The field is matched with its colon, and the number is the first word after the padding: a
    // line of "VmRSS:", blanks and "20480 kB" gives 20480. A field that isn't found gives 0.
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return 0;
}

// On Linux, writing 5 to clear_refs sets the process's peak resident size back to its current one.
// Otherwise VmHWM would still hold the highest point since the process started, including the
// building of the backup.
void resetPeak()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

class NoBrowse final : public kuvra::DnsSdBrowser {
public:
    void subscribe(kuvra::DnsSdEvents) override {}
    void start() override {}
    void resolve(const QString &) override {}
    void stop() override {}
};

struct BackupHead {
    kuvra::testing::TestHead head{company()};
    QByteArray backup;
    std::shared_ptr<kuvra::ShellLink> link;

    // The script reads the backup through this pointer, which saves a second 64 MiB copy but means
    // the object must stay where it was built.
    BackupHead() : backup(backupSize, Qt::Uninitialized)
    {
        // The bytes run 7, 138, 18 and so on, repeating after 251. A chunk's length is no multiple
        // of 251, so neighbouring chunks differ and a swapped pair would change the digest.
        for (qsizetype i = 0; i < backup.size(); ++i)
            backup[i] = char((i * 131 + 7) % 251);
        const std::string digest = QCryptographicHash::hash(backup, QCryptographicHash::Sha256).toHex().toStdString();
        head.script = [this, digest](const ReceivedCall &call) {
            if (call.name == "backup.latest")
                return CallAnswer::withResult(
                    {{"name", "bench.kbk"}, {"sha256", digest}, {"size", backupSize}, {"at", "2026-01-01T03:00:00Z"}});
            if (call.name == "backup.read") {
                const auto offset = call.arguments.at("offset").get<qsizetype>();
                // mid stops at the end of the backup: offset 63 MiB gives the last full chunk, and
                // offset 64 MiB gives an empty one.
                return CallAnswer::withResult(
                    {{"data", kuvra::bytes::toStdString(kuvra::bytes::toBase64(backup.mid(offset, chunkSize)))}});
            }
            return CallAnswer::withResult(Json::object());
        };
        const auto &owner = company().owner;
        kuvra::DeviceEnrolment enrolment(owner.chain, company().anchor, company().secret,
                                         {QStringLiteral("127.0.0.1:%1").arg(head.port())});
        kuvra::ShellState state(kuvra::SoftwareKeyRef{owner.key.privateScalar()},
                                std::make_shared<kuvra::SoftwareSigilbox>(), enrolment, company().tokens);
        link = kuvra::linkFor(state, {}, {}, {.mdns = [](const QString &) { return std::make_unique<NoBrowse>(); }});
        // Connects here, so the first timed round does not pay for the handshake.
        runTask(link->reconnect());
    }
};

void keepLatestBackup64MiB(benchmark::State &state)
{
    ensureApplication();
    // The 64 MiB the Head serves from is already in memory before the first reading, so it belongs
    // to the starting size and not to the growth.
    BackupHead head;
    std::int64_t peakGrowthKiB = 0;
    for (auto _ : state) {
        // A new empty folder per round, so no round finds the copy kept by the one before.
        QTemporaryDir data;
        auto store = std::make_shared<kuvra::AppBackupCopies>(data.path());
        resetPeak();
        const std::int64_t before = statusKiB("VmRSS:");
        const bool kept = runTask(kuvra::keepLatestBackup(head.link, store, []() -> QCoro::Task<bool> { co_return true; }),
                                  std::chrono::minutes(5));
        // The largest growth of the rounds is reported, not their average.
        peakGrowthKiB = std::max(peakGrowthKiB, statusKiB("VmHWM:") - before);
        if (!kept)
            state.SkipWithError("nothing was kept");
    }
    state.SetBytesProcessed(state.iterations() * backupSize);
    state.counters["peakGrowthMiB"] = double(peakGrowthKiB) / 1024;
}
BENCHMARK(keepLatestBackup64MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same 64 chunk calls with nothing kept, checked or written: the memory the calls themselves
// (and the test Head in the same process) take.
void readBackupChunks64MiB(benchmark::State &state)
{
    ensureApplication();
    BackupHead head;
    std::int64_t peakGrowthKiB = 0;
    for (auto _ : state) {
        resetPeak();
        const std::int64_t before = statusKiB("VmRSS:");
        qsizetype received = 0;
        // Moves on by the decoded length, which is also the next offset to ask for: 64 calls of 1
        // MiB, each carrying 1398104 characters of base64.
        while (received < backupSize) {
            const Json chunk = runTask(head.link->call("backup.read", {{"name", "bench.kbk"}, {"offset", received}}));
            received += kuvra::bytes::fromBase64(chunk.at("data").get<std::string>()).size();
        }
        peakGrowthKiB = std::max(peakGrowthKiB, statusKiB("VmHWM:") - before);
    }
    state.SetBytesProcessed(state.iterations() * backupSize);
    state.counters["peakGrowthMiB"] = double(peakGrowthKiB) / 1024;
}
BENCHMARK(readBackupChunks64MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
