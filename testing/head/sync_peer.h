#pragma once

#include "fixtures/test_company.h"
#include "head/test_head.h"
#include "sync/change.h"
#include "sync/manifest.h"
#include "sync/row_state.h"
#include "sync/snapshot.h"
#include "sync/version_vector.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kuvra::testing {

// Ways the sync peer can get its side of an exchange wrong, one switch each.
struct SyncPeerFaults {
    bool doneFirst = false;          // says "done" before anything else
    bool countZero = false;          // its snapshot header claims "count" 0 while rows follow
    bool snapshotCutOff = false;     // the first 2000 rows of its snapshot, then the whole again
    bool rowsWithoutHeader = false;  // a "rows" frame before any snapshot header
    bool textFrom = false;           // a batch whose "from" is a text
    bool toMismatch = false;         // a batch whose "to" does not match its changes
    bool unknownAuthor = false;      // a batch signed by a device the company never certified
    bool branchSignedSnapshot = false; // its snapshot signed by the branch Head instead
    bool idle = false;               // after its "state", sends nothing more
    bool duplicateBatches = false;   // every batch frame twice
    bool resendHeld = false;         // its batches from the first, whatever the device holds
    bool behind = false;             // "behind" for every scope it offers
    int cutAfter = -1;               // hangs up once it has sent this many frames
    int closeAfterTaking = -1;       // closes the channel once it has taken this many device batches
    bool hugeCount = false;          // its snapshot headers claim "count" 10^12
    bool oversizedFrame = false;     // the first "rows" frame of each snapshot holds 2001 rows
    // After "certs", a header claiming 1,000,000 rows, then a "rows" frame of 2000 new rows every
    // endlessPeriod on the Head's clock, never "done"; nothing else.
    bool endlessRows = false;
    std::chrono::milliseconds endlessPeriod{60'000};
};

// The Head's side of a replication exchange, speaking the messages with its own code: it holds
// scopes, its own and other devices' batches and snapshots it builds and signs itself, sends them
// to a device that lacks them and takes the device's batches only after checking each signature
// and that the numbers follow on from what it holds.
class SyncPeer final : public SyncService {
public:
    SyncPeer(const TestCompany &company, SyncManifest manifest);

    SyncPeerFaults faults;

    // Held scopes, announced to devices that may read them.
    std::vector<SyncScope> scopes;

    // Runs with each device batch the peer has checked and kept, as it comes in.
    std::function<void(const ChangeBatch &)> onTaken;

    // The next batch of author in scope, stamped on the author's own clock at nowMs.
    ChangeBatch write(const TestDevice &author, const SyncScope &scope, const std::vector<LocalWrite> &writes,
                      std::int64_t nowMs);
    // Compacts everything held of scope into a snapshot signed by signer; the batches it covers
    // go. An empty cut and no prev for company and branch scopes that hold none yet.
    Snapshot compact(const SyncScope &scope, const TestDevice &signer, std::int64_t nowMs);
    // A snapshot made elsewhere, held as is (its rows are not checked against the batches).
    void hold(const Snapshot &snapshot);
    // A first snapshot of a company or branch scope: the given rows, an empty cut, no prev.
    Snapshot seed(const SyncScope &scope, const TestDevice &signer, const std::map<RowKey, SyncColumns> &rows,
                  std::int64_t nowMs);
    // The next stamp of a device at nowMs.
    Hlc stamp(const QString &device, std::int64_t nowMs);

    // A device beyond the test company's own whose chain the peer hands out; it must outlive the peer.
    void know(const TestDevice &device) { known_.push_back(&device); }

    VersionVector versionVector() const;
    // Every row as the peer's snapshots and batches merge it.
    std::map<RowKey, RowState> rows() const;

    // What the last session brought.
    struct Session {
        nlohmann::json deviceState;
        std::vector<ChangeBatch> taken;    // batches checked and kept
        std::vector<std::size_t> rowFrames; // rows per "rows" frame the device sent
        std::vector<Snapshot> snapshots;   // snapshots the device sent, checked
        std::vector<std::string> complaints; // what did not hold up
        std::optional<std::int64_t> deviceSent; // the device's "done"
        int peerSent = 0;                  // batches this peer sent
        int framesSent = 0;
    };
    const Session &last() const { return last_; }
    int sessions() const { return sessions_; }

    void opened(HeadConnection &connection) override;
    void received(HeadConnection &connection, const nlohmann::json &message) override;

private:
    void send(HeadConnection &connection, const nlohmann::json &message);
    void answer(HeadConnection &connection, const nlohmann::json &state);
    void sendSnapshot(HeadConnection &connection, const Snapshot &snapshot);
    void startEndlessRows(HeadConnection &connection, const nlohmann::json &header);
    void sendEndlessRows(const std::weak_ptr<HeadConnection> &connection);
    void take(const nlohmann::json &batchJson);
    void takeSnapshot();
    void takeChains(const nlohmann::json &chains);
    void complain(std::string text) { last_.complaints.push_back(std::move(text)); }
    bool deviceMayRead(const SyncScope &scope) const;
    const TestDevice *deviceNamed(const QString &id) const;
    std::int64_t held(const SyncScope &scope, const QString &author) const;

    const TestCompany &company_;
    SyncManifest manifest_;
    // Batches by scope, then author, in sequence order.
    std::map<SyncScope, std::map<QString, std::vector<ChangeBatch>>> batches_;
    std::map<SyncScope, Snapshot> snapshots_;
    std::map<QString, std::pair<std::int64_t, int>> lastStamp_; // per author, the last stamp it gave
    TestDevice ghost_;                          // a device no one certified
    std::map<QString, QByteArray> deviceKeys_;  // device keys the device vouched for
    DeviceCertificate device_;                  // the device of the current session
    Session last_;
    std::optional<nlohmann::json> pendingHeader_;
    nlohmann::json pendingRows_ = nlohmann::json::array();
    int sessions_ = 0;
    std::vector<const TestDevice *> known_;
    std::unique_ptr<ScheduledTimer> endless_; // the next endless "rows" frame
    std::string endlessStamp_;
    std::int64_t endlessSent_ = 0;
};

} // namespace kuvra::testing
