/*
 * Holds the rules for replicated tables: how each merges, which scope level carries it and who may
 * write it. Manifests are maps from table name to TableSpec, joined by merge() and looked up
 * through spec(). checkSnapshotTables() applies them to an incoming snapshot, where one unsuitable
 * table rejects the whole.
 */
#include "manifest.h"

#include "errors.h"
#include "snapshot.h"

namespace kuvra {

std::string_view mergeKindName(MergeKind kind)
{
    switch (kind) {
    case MergeKind::event: return "event";
    case MergeKind::ledger: return "ledger";
    case MergeKind::record: return "record";
    }
    return "record";
}

bool TableSpec::allows(DeviceRole role, const QString &deviceId, const QString &rowId) const
{
    // Both tests must pass. With a role in ownRows, device "d1" may write rows "d1" and "d1:7" but
    // not "d10", because the ":" is required.
    if (writers && !writers->contains(role))
        return false;
    if (ownRows.contains(role) && rowId != deviceId)
        return rowId.startsWith(deviceId + u':');
    return true;
}

SyncManifest SyncManifest::merge(const std::vector<SyncManifest> &manifests)
{
    Tables tables;
    for (const SyncManifest &manifest : manifests) {
        for (const auto &[name, spec] : manifest.tables_) {
            // emplace() leaves an existing entry alone and reports it, so even two identical
            // declarations are refused.
            if (!tables.emplace(name, spec).second)
                throw ArgumentError("Table declared by two manifests", "manifests", name.toStdString());
        }
    }
    return SyncManifest(std::move(tables));
}

const SyncManifest &SyncManifest::system()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const SyncManifest manifest = [] {
        const std::set<DeviceRole> headOnly{DeviceRole::head};
        return SyncManifest(Tables{
            {QStringLiteral("sync_revocations"), TableSpec{MergeKind::event, ScopeLevel::company, std::nullopt, {}}},
            {QStringLiteral("sync_secrets"), TableSpec{MergeKind::record, ScopeLevel::company, headOnly, {}}},
            {QStringLiteral("sync_moves"), TableSpec{MergeKind::record, ScopeLevel::company, headOnly, {}}},
            {QStringLiteral("sync_hq"), TableSpec{MergeKind::record, ScopeLevel::company, headOnly, {}}},
        });
    }();
    return manifest;
}

// The pointer leads into this manifest and must not outlive it.
const TableSpec *SyncManifest::spec(const QString &table) const
{
    const auto it = tables_.find(table);
    return it == tables_.end() ? nullptr : &it->second;
}

void checkSnapshotTables(const SyncManifest &manifest, const Snapshot &snapshot)
{
    const ScopeLevel level = snapshot.scope().level();
    for (const QString &table : snapshot.tables()) {
        const TableSpec *spec = manifest.spec(table);
        if (!spec || spec->level != level)
            throw BatchRejected(table.toStdString() + " is not a " + std::string(scopeLevelName(level)) + " table");
    }
}

} // namespace kuvra
