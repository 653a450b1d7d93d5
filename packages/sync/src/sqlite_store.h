#pragma once

#include "sync/change.h"
#include "sync/manifest.h"
#include "sync/row_state.h"
#include "sync/snapshot.h"
#include "sync/version_vector.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace kuvra {

class SqliteDatabase;
class SqliteStatement;

// Keys and hardens a freshly opened connection before anything else touches it, and lets its
// writes wait up to 30 seconds for another connection's transaction rather than fail. The key is 32
// bytes (ArgumentError "The database key is 32 bytes"); StateError "SQLCipher is not linked;
// refusing a plaintext database" or "The database key does not open this database" otherwise.
// The caller closes the connection when this fails.
void hardenDatabase(SqliteDatabase &database, const QByteArray &key);

// The replica's bookkeeping on the till's encrypted database: stored batches, the version vector,
// every merged row with its stamps, the held snapshots and the newest stamp. Each merged row is
// also projected into the app table of the same name so that the till reads plain tables.
//
// Runs on one hardened connection that must outlive the store; the caller creates the app tables
// first. Commits and rebases are each one immediate transaction, rolled back whole on failure.
class SqliteSyncStore {
public:
    // Rows to write, in the order they are written.
    using RowWrites = std::vector<std::pair<RowKey, RowState>>;
    // Rows to write, or (none) to remove, in order.
    using RowChanges = std::vector<std::pair<RowKey, std::optional<RowState>>>;
    // The live rows of one table as (row id, values), in the store's row order.
    using LiveRows = std::vector<std::pair<QString, SyncColumns>>;

    struct HeldSnapshot {
        bool published = false;
        Snapshot snapshot;
    };

    // ArgumentError "Reserved table name" (argument "manifest") for a table named "_sync_...";
    // creates the bookkeeping and system tables when missing.
    SqliteSyncStore(SqliteDatabase &database, SyncManifest manifest);
    ~SqliteSyncStore();
    SqliteSyncStore(const SqliteSyncStore &) = delete;
    SqliteSyncStore &operator=(const SqliteSyncStore &) = delete;

    const SyncManifest &manifest() const { return manifest_; }

    // Stores the batch, raises the version vector to its last number, writes and projects the
    // rows and records the newest stamp. A batch already stored fails the whole commit.
    void commit(const ChangeBatch &batch, const RowWrites &rows);
    // Runs body in one immediate transaction that every commit and rebase inside it joins, so that
    // what they write reaches the file once, when body returns. The first of them that fails
    // spoils the whole: its error reaches its caller, later ones fail with StateError, and when
    // body returns everything it wrote is taken back, with DatabaseError. When body throws,
    // everything it wrote is taken back as well.
    void inOneTransaction(const std::function<void()> &body);
    // Inside inOneTransaction, once a write has failed.
    bool spoilt() const { return spoilt_; }
    // Drops the batches the snapshot's cut covers, raises the version vector to the cut, keeps the
    // snapshot and writes or removes the given rows.
    void rebase(const Snapshot &snapshot, bool published, const RowChanges &rows);
    // The same, for rows held elsewhere: each key with its state, or with none to remove it. The
    // list is let go once the rows are written, before the snapshot's text is made and stored.
    using RowChangeRefs = std::vector<std::pair<const RowKey *, const RowState *>>;
    void rebase(const Snapshot &snapshot, bool published, RowChangeRefs rows);

    std::optional<RowState> row(const RowKey &key) const;
    // row() for each key, all read in one read transaction rather than one per key.
    std::vector<std::optional<RowState>> rows(const std::vector<RowKey> &keys) const;
    std::map<RowKey, RowState> rowsIn(const std::set<QString> &tables) const;
    // Walks the stored rows of a table one at a time without keeping them: for each, the state it
    // should have (expected, none when it should not be there) and whether it already has it.
    void compareRowsIn(const QString &table, const std::function<const RowState *(const QString &id)> &expected,
                       const std::function<void(const QString &id, bool same)> &seen) const;
    LiveRows liveRows(const QString &table) const;
    std::vector<ChangeBatch> batchesIn(const SyncScope &scope) const;
    // The author's batches in the scope with numbers beyond seq, from those that begin at upTo or
    // before, at most limit of them (none: all), in order.
    std::vector<ChangeBatch> batchesAfter(const SyncScope &scope, const QString &author, std::int64_t seq,
                                          std::int64_t upTo = std::numeric_limits<std::int64_t>::max(),
                                          std::int64_t limit = -1) const;
    std::optional<HeldSnapshot> snapshot(const SyncScope &scope) const;
    // Whether a snapshot of the scope is held, without reading it.
    bool holdsSnapshot(const SyncScope &scope) const;
    VersionVector versionVector() const;
    // The highest number held from the author in the scope (0 when none): one key, not the vector.
    std::int64_t seqOf(const SyncScope &scope, const QString &author) const;
    std::optional<Hlc> newestHlc() const;

private:
    class Lease;

    Lease statement(const std::string &sql) const;
    template<typename Body>
    void inTransaction(Body body);

    void writeRow(const RowKey &key, const RowState &state);
    void deleteRow(const RowKey &key);
    void project(const RowKey &key, const RowState &state);
    void raiseVersion(const QString &scope, const QString &author, std::int64_t seq);
    void recordNewest(const Hlc &stamp);
    const QSet<QString> &appColumns(const QString &table);
    std::vector<ChangeBatch> readBatches(SqliteStatement &statement) const;

    SqliteDatabase *database_;
    SyncManifest manifest_;
    // Inside inOneTransaction, and whether a write there has failed.
    bool grouped_ = false;
    bool spoilt_ = false;
    std::map<QString, QSet<QString>> columns_;
    // A table's projection statements by the app columns a row sets, in the row's order: rows of
    // one table nearly always set the same columns, and building the text anew per row costs more
    // than running it.
    struct Projection {
        std::vector<QString> columns;
        std::string sql;
    };
    std::map<QString, std::vector<Projection>> projections_;
    // Prepared statements by their text, so that a stream of commits parses each statement once.
    mutable std::map<std::string, std::unique_ptr<SqliteStatement>> statements_;
};

} // namespace kuvra
