#pragma once

#include "sync/change.h"
#include "sync/hlc.h"
#include "sync/manifest.h"
#include "sync/serial_chain.h"
#include "sync/snapshot.h"
#include "sync/sqlite_store.h"
#include "sync/system_notices.h"
#include "sync/version_vector.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kuvra {

class BatchPolicy;
class SqliteDatabase;
class DeviceSigner;
class KeyDirectory;

enum class ReceiveResult { applied, duplicate };
// What installSnapshot did; merged is treated like installed by its callers.
enum class SnapshotResult { installed, merged, held };

// One device's copy of the company data it holds. Local writes become signed batches; received
// batches and snapshots are checked and merged; the company-wide notices of the system tables are
// kept in memory. Every mutating operation runs alone, one after another, on one chain: a step
// starts when the previous one has ended, whether it succeeded or failed.
//
// The signer, store, key directory and policy belong to the caller and must outlive the replica.
class Replica {
public:
    static inline const QString appVersion = QStringLiteral("1.2.0");

    struct Parts {
        HlcClock clock;
        QString company;
        const KeyDirectory *keys = nullptr;
        SyncManifest manifest;
        const BatchPolicy *policy = nullptr;
        std::set<SyncScope> scopes;
        DeviceSigner *signer = nullptr;
        SqliteSyncStore *store = nullptr;
        // Opens another connection to the store's database, keyed and hardened like the store's
        // own; called on a worker thread. When given, and the database is in write-ahead-log
        // mode, a snapshot install does its reading, folding and writing there, in one
        // transaction of that connection: the event loop stays free, reads on the store's own
        // connection see the state before the install until it commits, and writes made there
        // in the meantime wait for the commit instead of joining the install's transaction.
        std::function<std::unique_ptr<SqliteDatabase>()> openConnection;
    };

    // ArgumentError "The clock and the signer belong to other devices" when the clock's node is not
    // the signer's device, and "Table declared by two manifests" when the app manifest declares a
    // system table.
    explicit Replica(Parts parts);

    // The version the app needs for data of a scope level.
    static QString versionOf(ScopeLevel level);

    // Reads the notices from the store and raises the clock to the newest stored stamp. Called
    // once, before anything else.
    QCoro::Task<void> load();

    QString deviceId() const;
    const QString &company() const { return company_; }
    const SyncManifest &manifest() const { return manifest_; }
    const std::set<SyncScope> &scopes() const { return scopes_; }
    SqliteSyncStore &store() const { return *store_; }
    DeviceSigner &signer() const { return *signer_; }
    const Revocations &revocations() const { return revocations_; }
    const std::optional<IssuedSecret> &issuedSecret() const { return issuedSecret_; }
    const std::optional<MoveNotice> &moveNotice() const { return moveNotice_; }

    // Stamps, signs and stores the writes as this device's next batch in the scope.
    QCoro::Task<ChangeBatch> write(SyncScope scope, std::vector<LocalWrite> writes);
    // Checks and merges another device's batch. Refusals are BatchRejected or AppTooOld.
    QCoro::Task<ReceiveResult> receive(ChangeBatch batch);
    // What receiveAll made of one batch: applied or duplicate, or the refusal that receive would
    // have thrown for it (BatchRejected, AppTooOld, FormatError or ArgumentError).
    struct Received {
        std::optional<ReceiveResult> result;
        std::exception_ptr refusal;
    };
    // Takes the batches as receive takes each, in order, as one step of the chain and in one
    // transaction of the store, written to the file once instead of once per batch; a refused
    // batch leaves the others. Should writing one fail, the run is taken back and taken again a
    // batch at a time, each in a transaction of its own, as receive would: the batches before the
    // failing one are kept and its failure is thrown.
    QCoro::Task<std::vector<Received>> receiveAll(std::vector<ChangeBatch> batches);
    // A batch's signature checked ahead of its turn against the key its author had then; not
    // verified when it could not be checked.
    struct CheckedSignature {
        QByteArray key;
        std::optional<bool> verified;
    };
    // Takes a snapshot from the company head and rebuilds its scope level from it. Refusals are
    // BatchRejected or AppTooOld.
    QCoro::Task<SnapshotResult> installSnapshot(Snapshot snapshot);

    // What a peer lacks, given its version vector, the scopes it may have and the marks of the
    // snapshots it holds: per scope, by level from company to kiosk, the published snapshot it
    // has not got and the batches beyond what it knows. A scope whose snapshot cut the peer has
    // not reached, and cannot reach from here, is behind: none of its batches are offered.
    // The batches are offered as ranges, read a page at a time with offeredBatches while they are
    // sent: a till's day of sales is thousands of batches.
    struct BatchRange {
        SyncScope scope;
        QString author;
        std::int64_t after = 0; // the last number the peer holds
        std::int64_t upTo = 0;  // the last number held here when the offer was made
    };
    struct Offer {
        std::vector<BatchRange> batches;
        std::vector<SyncScope> behind;
        std::vector<Snapshot> snapshots;
    };
    QCoro::Task<Offer> offerFor(VersionVector peer, std::vector<SyncScope> scopes,
                                std::map<SyncScope, SnapshotMark> marks);
    // Up to limit batches of the range, in order: those beyond range.after that begin at
    // range.upTo or before.
    QCoro::Task<std::vector<ChangeBatch>> offeredBatches(BatchRange range, std::size_t limit);

    // The live row's values; none when the row is absent or deleted. Not ordered with the chain.
    QCoro::Task<std::optional<SyncColumns>> read(QString table, QString id) const;
    bool understands(const ChangeBatch &batch) const;

private:
    QCoro::Task<ChangeBatch> writeStep(SyncScope scope, std::vector<LocalWrite> writes);
    QCoro::Task<ReceiveResult> receiveStep(ChangeBatch batch);
    ReceiveResult receiveNow(const ChangeBatch &batch, const CheckedSignature *checked = nullptr);
    std::vector<Received> receiveRun(const std::vector<ChangeBatch> &batches);
    QCoro::Task<SnapshotResult> installStep(Snapshot snapshot);
    Offer offer(const VersionVector &peer, const std::vector<SyncScope> &scopes,
                const std::map<SyncScope, SnapshotMark> &marks) const;

    SqliteSyncStore::RowWrites merge(const std::vector<Change> &changes) const;
    // The notices of the rows' live system-table rows. Read before anything is stored, so that a
    // row that does not read is refused rather than kept to break every later load.
    static SystemNotices noticesOf(const SqliteSyncStore::RowWrites &rows);
    void commit(const ChangeBatch &batch, const SqliteSyncStore::RowWrites &rows, const SystemNotices &notices);
    QCoro::Task<SnapshotResult> settleOnWorker(std::shared_ptr<const Snapshot> snapshot);
    void readNoticesFromStore();
    bool honours(const ChangeBatch &batch) const;

    QString company_;
    DeviceSigner *signer_;
    HlcClock clock_;
    SyncManifest manifest_;
    SqliteSyncStore *store_;
    const KeyDirectory *keys_;
    const BatchPolicy *policy_;
    std::set<SyncScope> scopes_;
    Revocations revocations_;
    std::optional<IssuedSecret> issuedSecret_;
    std::optional<MoveNotice> moveNotice_;
    std::function<std::unique_ptr<SqliteDatabase>()> openConnection_;
    SerialChain chain_;
};

} // namespace kuvra
