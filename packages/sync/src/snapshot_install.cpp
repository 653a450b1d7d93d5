#include "snapshot_install.h"

#include "access_policy.h"
#include "app_version.h"
#include "crypto_util.h"
#include "errors.h"
#include "merge.h"
#include "replica.h"

namespace kuvra {
namespace {

std::string text(const QString &value) { return value.toStdString(); }

const TableSpec &specOf(const SyncManifest &manifest, const QString &table)
{
    const TableSpec *spec = manifest.spec(table);
    if (!spec)
        throw StateError(text(table) + " is not a table of the manifest");
    return *spec;
}

std::int64_t cutOf(const Snapshot *snapshot, const QString &author)
{
    if (!snapshot)
        return 0;
    const auto it = snapshot->cut().find(author);
    return it == snapshot->cut().end() ? 0 : it->second;
}

} // namespace

std::map<RowKey, RowState> fold(const SyncManifest &manifest, const Snapshot *snapshot,
                                const std::vector<ChangeBatch> &batches)
{
    std::map<RowKey, RowState> rows = snapshot ? snapshot->rows() : Snapshot::Rows{};
    for (const ChangeBatch &batch : batches) {
        for (const Change &change : batch.changes()) {
            const TableSpec &spec = specOf(manifest, change.table());
            const RowKey key{change.table(), change.row()};
            const auto held = rows.find(key);
            if (held == rows.end())
                rows.emplace(key, mergeChange(spec, std::nullopt, change));
            else
                held->second = mergeChange(spec, held->second, change);
        }
    }
    for (auto &[key, state] : rows)
        state = bare(specOf(manifest, key.table), state);
    return rows;
}

QCoro::Task<SnapshotResult> Replica::installStep(Snapshot snapshot)
{
    const SyncScope &scope = snapshot.scope();
    const QString scopeText = scope.toString();
    const QString &signer = snapshot.signer();

    if (snapshot.company() != company_)
        throw BatchRejected("Snapshot from another company");
    if (snapshot.v() != 1)
        throw BatchRejected("Snapshot format " + std::to_string(snapshot.v()));
    if (compareAppVersions(versionOf(scope.level()), snapshot.minApp()) < 0)
        throw AppTooOld(text(snapshot.minApp()));
    if (!scopes_.contains(scope))
        throw BatchRejected("Scope " + text(scopeText) + " is not held here");

    const std::optional<SqliteSyncStore::HeldSnapshot> held = store_->snapshot(scope);
    const bool compactable = scope.level() == ScopeLevel::restricted || scope.level() == ScopeLevel::kiosk;
    if (!compactable && (!snapshot.cut().empty() || snapshot.prev() || held))
        throw BatchRejected(text(scopeText) + " is not compactable");

    const std::optional<QByteArray> key = keys_->publicKeyOf(signer);
    if (!key)
        throw BatchRejected("Unknown device " + text(signer));
    if (!snapshot.sig() || !verifyP256(*key, snapshot.signingBytes(), *snapshot.sig()))
        throw BatchRejected("Bad snapshot signature from " + text(signer));
    policy_->checkSnapshot(snapshot);
    // Rows of tables this replica does not keep at the scope's level would otherwise be folded
    // and projected into whatever table happens to carry the name.
    checkSnapshotTables(manifest_, snapshot);

    if (const auto &newest = snapshot.newest()) {
        try {
            clock_.receive(*newest);
        } catch (const HlcException &error) {
            throw BatchRejected(error.message());
        }
    }

    if (held && !snapshot.supersedes(held->snapshot)) {
        if (held->snapshot.id() == snapshot.id() || held->snapshot.supersedes(snapshot))
            co_return SnapshotResult::held;
        throw BatchRejected("The snapshot of " + text(scopeText) + " from " + text(signer)
                            + " can't be ordered with the one held here");
    }

    for (const ChangeBatch &batch : store_->batchesIn(scope)) {
        const std::int64_t cut = cutOf(&snapshot, batch.author());
        if (cut >= batch.seqFrom() && cut < batch.seqTo())
            throw BatchRejected("A batch of " + text(batch.author()) + " straddles the snapshot cut");
    }

    rebase(snapshot);
    co_return SnapshotResult::installed;
}

void Replica::rebase(const Snapshot &snapshot)
{
    const ScopeLevel level = snapshot.scope().level();
    std::set<QString> affected;
    for (const auto &[table, spec] : manifest_.tables()) {
        if (spec.level == level)
            affected.insert(table);
    }

    std::map<RowKey, RowState> rebuilt;
    try {
        for (const SyncScope &scope : scopes_) {
            if (scope.level() != level)
                continue;
            std::optional<Snapshot> heldBase;
            if (scope != snapshot.scope()) {
                if (auto held = store_->snapshot(scope))
                    heldBase = std::move(held->snapshot);
            }
            const Snapshot *base = scope == snapshot.scope() ? &snapshot : (heldBase ? &*heldBase : nullptr);
            std::vector<ChangeBatch> kept;
            for (ChangeBatch &batch : store_->batchesIn(scope)) {
                if (batch.seqTo() > cutOf(base, batch.author()))
                    kept.push_back(std::move(batch));
            }
            std::map<RowKey, RowState> folded = fold(manifest_, base, kept);
            if (rebuilt.empty()) {
                // Folded rows are already bare; with nothing to merge into they are taken whole.
                rebuilt = std::move(folded);
                continue;
            }
            for (auto &[key, state] : folded) {
                const TableSpec &spec = specOf(manifest_, key.table);
                const auto existing = rebuilt.find(key);
                if (existing == rebuilt.end())
                    rebuilt.emplace(key, mergeRows(spec, std::nullopt, state));
                else
                    existing->second = mergeRows(spec, existing->second, state);
            }
        }
    } catch (const SyncViolation &error) {
        throw BatchRejected(error.message());
    }

    SqliteSyncStore::RowChanges differences;
    SystemNotices notices;
    const std::map<RowKey, RowState> stored = store_->rowsIn(affected);
    auto storedRow = stored.begin();
    for (auto &[key, state] : rebuilt) {
        for (; storedRow != stored.end() && storedRow->first < key; ++storedRow)
            differences.emplace_back(storedRow->first, std::nullopt);
        const bool same = storedRow != stored.end() && storedRow->first == key && storedRow->second == state;
        if (storedRow != stored.end() && storedRow->first == key)
            ++storedRow;
        if (same)
            continue;
        try {
            if (SyncManifest::system().spec(key.table) && state.isLive())
                notices.take(key.table, key.row, state.values());
        } catch (const TypeError &error) {
            throw BatchRejected(error.message());
        } catch (const FormatError &error) {
            throw BatchRejected(error.message());
        }
        differences.emplace_back(key, std::move(state));
    }
    for (; storedRow != stored.end(); ++storedRow)
        differences.emplace_back(storedRow->first, std::nullopt);

    store_->rebase(snapshot, true, differences);
    // A company snapshot can bring revocations and secrets; believe them now rather than at the
    // next start, so that a revoked device is refused from this moment on.
    if (level == ScopeLevel::company)
        readNoticesFromStore();
}

} // namespace kuvra
