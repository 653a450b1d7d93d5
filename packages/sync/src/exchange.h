#pragma once

#include "sync/clock.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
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
};

struct ExchangeOptions {
    Clock *clock = &Clock::system();
};

// How long the exchange waits for the peer's next frame.
inline constexpr std::chrono::seconds exchangeIdleLimit{120};
// Snapshot rows per frame.
inline constexpr std::size_t rowsPerFrame = 2000;

// Runs one replication exchange over a freshly opened session: announces what the replica holds,
// takes what the peer sends (chains into directory, batches and snapshots into replica), answers
// the peer's announcement with what it lacks, and ends when the peer says "done". Bad batches,
// snapshots and chains are recorded and skipped. A malformed message (a missing or mistyped
// field), the peer going quiet for exchangeIdleLimit, the peer hanging up early and store failures
// end it with that failure. The session is closed on every path.
QCoro::Task<SyncResult> exchange(SecureSession &session, CertificateDirectory &directory, Replica &replica,
                                 ExchangeOptions options = {});

} // namespace kuvra
