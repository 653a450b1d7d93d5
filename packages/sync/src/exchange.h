#pragma once

#include "sync/clock.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kuvra {

class CertificateDirectory;
class Replica;
class SecureSession;

// A batch, snapshot or chain of the peer that this device did not take. Never sent back.
struct SyncRefusal {
    nlohmann::json body;
    std::string kind; // "batch", "snapshot" or "certificate"
    std::string reason;
};

// What one exchange moved and what it refused.
struct SyncResult {
    int sent = 0;       // batches offered to the peer
    int applied = 0;    // peer batches merged here
    int duplicates = 0; // peer batches already held
    int installed = 0;  // snapshots taken
    std::set<QString> touched; // tables changed by applied batches and installed snapshots
    std::vector<std::string> problems;
    std::vector<SyncRefusal> refusals;
    std::size_t framesRead = 0;        // the peer's frames, each counted as it is read
    std::size_t snapshotBytesPeak = 0; // the most bytes of "rows" frames one snapshot held at once
};

// Limits on what a peer can make one exchange hold and how long it can keep it going. A snapshot's
// signature can be checked only once all its rows are in, so these bound what an unchecked peer
// can make the device buffer before then. The sizes leave a wide margin over real snapshots:
// 100,000 rows of a till's notes take about 20 MB of "rows" frames.
//   - at most 2000 rows in one "rows" frame (what every sender keeps to);
//   - a snapshot header counts at most 1,000,000 rows;
//   - the "rows" frames of one snapshot take at most 256 MiB;
//   - 120 seconds without a frame, and 30 minutes for the whole exchange.
// A frame or header beyond a snapshot limit is refused as a malformed snapshot, which drops that
// snapshot; the time limits end the exchange.
inline constexpr std::chrono::seconds exchangeIdleLimit{120};
inline constexpr std::chrono::minutes exchangeDeadline{30};
// Snapshot rows per frame.
inline constexpr std::size_t rowsPerFrame = 2000;
inline constexpr std::int64_t maxSnapshotRows = 1'000'000;
inline constexpr std::size_t maxSnapshotBytes = std::size_t{256} << 20;

// Batch frames that have already arrived are applied together, as one run of the replica's
// receiveAll. A run takes the event loop for as long as it lasts, so an exchange sizes its runs
// to last about runBudget each, from what its last run took per change: the first run holds up
// to firstRunChanges changes, later ones between minRunChanges and maxRunChanges (a single
// larger batch still goes alone).
inline constexpr std::chrono::milliseconds runBudget{12};
inline constexpr std::size_t firstRunChanges = 500;
inline constexpr std::size_t minRunChanges = 100;
inline constexpr std::size_t maxRunChanges = 2000;
// How long an exchange keeps the event loop before it lets the rest of the program have a turn.
inline constexpr std::chrono::milliseconds exchangeTurn{10};

struct ExchangeOptions {
    Clock *clock = &Clock::system();
    // Lowered by tests, which cannot afford to send 256 MiB.
    std::size_t snapshotByteLimit = maxSnapshotBytes;
    // When set, kept up to date while the exchange runs, so that what a failed exchange took and
    // refused can still be seen.
    SyncResult *progress = nullptr;
};

// Runs one replication exchange over a freshly opened session: announces what the replica holds,
// takes what the peer sends (chains into directory, batches and snapshots into replica), answers
// the peer's announcement with what it lacks, and ends when the peer says "done". Bad batches,
// snapshots and chains are recorded and skipped. A malformed message (a missing or mistyped
// field), the peer going quiet for exchangeIdleLimit or running past exchangeDeadline, the peer
// hanging up early and store failures end it with that failure. The session is closed on every path.
// Between frames, once it has held the event loop for exchangeTurn, the exchange gives the loop a
// turn; the replica's own steps are never cut, so a turn never falls inside a transaction.
QCoro::Task<SyncResult> exchange(SecureSession &session, CertificateDirectory &directory, Replica &replica,
                                 ExchangeOptions options = {});

} // namespace kuvra
