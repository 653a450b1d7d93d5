#pragma once

#include "sync/certificate.h"
#include "sync/sync_scope.h"

#include <QString>

#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace kuvra {

class Snapshot;

// record: column by column, newest stamp wins, deletes are tombstones.
// event, ledger: insert-only; the first insert of a row stands.
enum class MergeKind { event, ledger, record };

std::string_view mergeKindName(MergeKind kind);

// How one replicated table merges, where its rows live and who may write them.
struct TableSpec {
    MergeKind kind = MergeKind::record;
    // Every change to the table travels in a scope of this level.
    ScopeLevel level = ScopeLevel::company;
    // None: any role may write.
    std::optional<std::set<DeviceRole>> writers;
    // These roles may write only rows whose id is their device id or begins with it and ":".
    std::set<DeviceRole> ownRows;

    bool allows(DeviceRole role, const QString &deviceId, const QString &rowId) const;

    bool operator==(const TableSpec &other) const = default;
};

class SyncManifest {
public:
    using Tables = std::map<QString, TableSpec>;

    SyncManifest() = default;
    explicit SyncManifest(Tables tables) : tables_(std::move(tables)) {}

    // One manifest of every table of the given ones. ArgumentError "Table declared by two
    // manifests" (argument "manifests") when a table appears twice.
    static SyncManifest merge(const std::vector<SyncManifest> &manifests);

    // The tables every replica carries: revocations, secrets, moves and the Head's addresses.
    static const SyncManifest &system();

    const Tables &tables() const { return tables_; }
    // Null for a table the manifest does not declare.
    const TableSpec *spec(const QString &table) const;

private:
    Tables tables_;
};

// A snapshot may carry only rows of the manifest's tables of its scope's level. BatchRejected
// "<table> is not a <level> table" otherwise.
void checkSnapshotTables(const SyncManifest &manifest, const Snapshot &snapshot);

} // namespace kuvra
