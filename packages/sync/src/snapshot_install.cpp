#include "snapshot_install.h"

#include "access_policy.h"
#include "app_version.h"
#include "crypto_util.h"
#include "errors.h"
#include "merge.h"
#include "replica.h"
#include "sqlite_database.h"

#include <QFuture>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <thread>

namespace kuvra {
namespace {

std::string stdText(const QString &value) { return value.toStdString(); }

const TableSpec &specOf(const SyncManifest &manifest, const QString &table)
{
    const TableSpec *spec = manifest.spec(table);
    if (!spec)
        throw StateError(stdText(table) + " is not a table of the manifest");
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

namespace {

// Rebuilds the snapshot's level from it, the other snapshots held at the level and the batches
// beyond their cuts, and stores the differences with the snapshot in one transaction.
void rebaseLevel(const SyncManifest &manifest, const std::set<SyncScope> &scopes, SqliteSyncStore &store,
                 const Snapshot &snapshot)
{
    const ScopeLevel level = snapshot.scope().level();
    std::set<QString> affected;
    for (const auto &[table, spec] : manifest.tables()) {
        if (spec.level == level)
            affected.insert(table);
    }

    // The level as rebuilt, without copying the new snapshot's rows: a row reads from `merged`
    // when other scopes of the level took part in it, else from `own` when the scope's batches
    // beyond the cut changed it (or it is a dead row stripped bare), else straight from the
    // snapshot. For the usual single scope per level only the batches' rows are copied.
    const Snapshot::Rows &base = snapshot.rows();
    std::map<RowKey, RowState> own;
    std::map<RowKey, RowState> merged;
    bool ownFolded = false;
    const auto ownRow = [&](const RowKey &key) -> const RowState * {
        if (const auto found = own.find(key); found != own.end())
            return &found->second;
        if (const auto found = base.find(key); found != base.end())
            return &found->second;
        return nullptr;
    };
    const auto rebuiltRow = [&](const RowKey &key) -> const RowState * {
        if (const auto found = merged.find(key); found != merged.end())
            return &found->second;
        return ownFolded ? ownRow(key) : nullptr;
    };
    const auto optional = [](const RowState *state) { return state ? std::optional<RowState>(*state) : std::nullopt; };

    try {
        for (const SyncScope &scope : scopes) {
            if (scope.level() != level)
                continue;
            if (scope == snapshot.scope()) {
                for (const ChangeBatch &batch : store.batchesIn(scope)) {
                    if (batch.seqTo() <= cutOf(&snapshot, batch.author()))
                        continue;
                    for (const Change &change : batch.changes()) {
                        RowKey key{change.table(), change.row()};
                        RowState next = mergeChange(specOf(manifest, key.table), optional(ownRow(key)), change);
                        own.insert_or_assign(std::move(key), std::move(next));
                    }
                }
                for (auto &[key, state] : own)
                    state = bare(specOf(manifest, key.table), state);
                for (const auto &[key, state] : base) {
                    if (!own.contains(key) && !state.columns().empty() && !state.isLive()
                        && specOf(manifest, key.table).kind == MergeKind::record)
                        own.emplace(key, bare(specOf(manifest, key.table), state));
                }
                // Rows that earlier scopes brought take this scope's rows on top.
                for (auto &[key, state] : merged) {
                    if (const RowState *mine = ownRow(key))
                        state = mergeRows(specOf(manifest, key.table), state, *mine);
                }
                ownFolded = true;
                continue;
            }
            std::optional<Snapshot> heldBase;
            if (auto held = store.snapshot(scope))
                heldBase = std::move(held->snapshot);
            const Snapshot *scopeBase = heldBase ? &*heldBase : nullptr;
            std::vector<ChangeBatch> kept;
            for (ChangeBatch &batch : store.batchesIn(scope)) {
                if (batch.seqTo() > cutOf(scopeBase, batch.author()))
                    kept.push_back(std::move(batch));
            }
            for (auto &[key, state] : fold(manifest, scopeBase, kept)) {
                RowState next = mergeRows(specOf(manifest, key.table), optional(rebuiltRow(key)), state);
                merged.insert_or_assign(key, std::move(next));
            }
        }
    } catch (const SyncViolation &error) {
        throw BatchRejected(error.message());
    }

    // Stored rows are walked table by table and compared in place; only the keys of rows that are
    // to vanish are kept.
    std::vector<RowKey> vanished;
    std::set<RowKey> storedSame;
    for (const QString &table : affected) {
        store.compareRowsIn(
            table, [&](const QString &id) { return rebuiltRow(RowKey{table, id}); },
            [&](const QString &id, bool same) {
                RowKey key{table, id};
                if (same)
                    storedSame.insert(std::move(key));
                else if (!rebuiltRow(key))
                    vanished.push_back(std::move(key));
            });
    }
    SqliteSyncStore::RowChangeRefs ordered;
    ordered.reserve(vanished.size() + merged.size() + own.size() + base.size());
    const auto visit = [&](const RowKey &key, const RowState &state) {
        if (!storedSame.contains(key))
            ordered.emplace_back(&key, &state);
    };
    for (const RowKey &key : vanished)
        ordered.emplace_back(&key, nullptr);
    for (const auto &[key, state] : merged)
        visit(key, state);
    for (const auto &[key, state] : own) {
        if (!merged.contains(key))
            visit(key, state);
    }
    for (const auto &[key, state] : base) {
        if (!merged.contains(key) && !own.contains(key))
            visit(key, state);
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return *a.first < *b.first; });

    SystemNotices notices;
    for (const auto &[key, state] : ordered) {
        if (!state)
            continue;
        try {
            if (SyncManifest::system().spec(key->table) && state->isLive())
                notices.take(key->table, key->row, state->values());
        } catch (const TypeError &error) {
            throw BatchRejected(error.message());
        } catch (const FormatError &error) {
            throw BatchRejected(error.message());
        }
    }

    storedSame.clear();
    store.rebase(snapshot, true, std::move(ordered));
}

// Install from the comparison with the held snapshot on, over the given store: held, a refusal,
// or the level rebuilt and stored.
SnapshotResult settle(const SyncManifest &manifest, const std::set<SyncScope> &scopes, SqliteSyncStore &store,
                      const Snapshot &snapshot)
{
    const SyncScope &scope = snapshot.scope();
    const std::optional<SqliteSyncStore::HeldSnapshot> held = store.snapshot(scope);
    if (held && !snapshot.supersedes(held->snapshot)) {
        if (held->snapshot.id() == snapshot.id() || held->snapshot.supersedes(snapshot))
            return SnapshotResult::held;
        throw BatchRejected("The snapshot of " + stdText(scope.toString()) + " from "
            + stdText(snapshot.signer()) + " can't be ordered with the one held here");
    }

    for (const ChangeBatch &batch : store.batchesIn(scope)) {
        const std::int64_t cut = cutOf(&snapshot, batch.author());
        if (cut >= batch.seqFrom() && cut < batch.seqTo())
            throw BatchRejected("A batch of " + stdText(batch.author()) + " straddles the snapshot cut");
    }

    rebaseLevel(manifest, scopes, store, snapshot);
    return SnapshotResult::installed;
}

} // namespace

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
        throw AppTooOld(stdText(snapshot.minApp()));
    if (!scopes_.contains(scope))
        throw BatchRejected("Scope " + stdText(scopeText) + " is not held here");

    const bool compactable = scope.level() == ScopeLevel::restricted || scope.level() == ScopeLevel::kiosk;
    if (!compactable && (!snapshot.cut().empty() || snapshot.prev() || store_->holdsSnapshot(scope)))
        throw BatchRejected(stdText(scopeText) + " is not compactable");

    const std::optional<QByteArray> key = keys_->publicKeyOf(signer);
    if (!key)
        throw BatchRejected("Unknown device " + stdText(signer));
    if (!snapshot.sig() || !verifyP256(*key, snapshot.signingBytes(), *snapshot.sig()))
        throw BatchRejected("Bad snapshot signature from " + stdText(signer));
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

    if (openConnection_) {
        // Everything the worker reads of the snapshot is worked out here first, so that it only
        // reads: copies made elsewhere share these values.
        snapshot.id();
        auto settling = settleOnWorker(std::make_shared<const Snapshot>(std::move(snapshot)));
        const SnapshotResult result = co_await std::move(settling);
        // The notices are read on this connection, which sees the install once it has committed.
        if (result == SnapshotResult::installed && scope.level() == ScopeLevel::company)
            readNoticesFromStore();
        co_return result;
    }
    const SnapshotResult result = settle(manifest_, scopes_, *store_, snapshot);
    if (result == SnapshotResult::installed && snapshot.scope().level() == ScopeLevel::company)
        readNoticesFromStore();
    co_return result;
}

QCoro::Task<SnapshotResult> Replica::settleOnWorker(std::shared_ptr<const Snapshot> snapshot)
{
    // The worker holds copies of what it reads, so that it can finish on its own whatever becomes
    // of this replica meanwhile.
    auto promise = std::make_shared<QPromise<SnapshotResult>>();
    QFuture<SnapshotResult> future = promise->future();
    promise->start();
    // A thread of its own rather than a pool's: an install is rare and long, and must not wait
    // behind other work.
    std::thread(
        [promise, snapshot = std::move(snapshot), open = openConnection_, appManifest = store_->manifest(),
         manifest = manifest_, scopes = scopes_]() mutable {
            try {
                const std::unique_ptr<SqliteDatabase> database = open();
                SqliteSyncStore store(*database, appManifest);
                const SnapshotResult result = settle(manifest, scopes, store, *snapshot);
                // A large snapshot takes a while to free: done here, before the loop hears back.
                snapshot.reset();
                promise->addResult(result);
            } catch (...) {
                snapshot.reset();
                promise->setException(std::current_exception());
            }
            promise->finish();
        })
        .detach();
    co_return co_await future;
}

} // namespace kuvra
