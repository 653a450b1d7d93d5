/*
 * Keeps one device's copy of the shared tables: it signs local writes into batches, takes in the
 * batches of others and works out what a peer lacks. These steps go through chain_, because a
 * write waits for its signer between reading its sequence number and storing the batch. Writing
 * and receiving follow one path: check, merge the rows in memory, read the system notices from the
 * merged rows, then commit(), which stores first and updates the notices held in memory after
 * that. load() comes before all this, since it brings the notices and the clock up to the store.
 */
#include "replica.h"

#include "access_policy.h"
#include "app_version.h"
#include "crypto_util.h"
#include "errors.h"
#include "merge.h"
#include "signing.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace kuvra {
namespace {

std::string stdText(const QString &value) { return value.toStdString(); }

std::string levelName(ScopeLevel level) { return std::string(scopeLevelName(level)); }

// Checks the signatures of a run of batches, in order, on whichever of the shared pool's threads
// are free, while the caller applies the batches before them. Each check is made against the key
// its author had when the run began; the caller takes a check over itself when no thread has
// got to it yet, and never waits on a busy pool.
class SignatureChecks {
public:
    using Checked = Replica::CheckedSignature;

    // Reads the keys on the calling thread, so the helpers never use the key directory, and then
    // starts the helpers. The batches are held by reference and must outlive this object.
    SignatureChecks(const std::vector<ChangeBatch> &batches, const KeyDirectory &keys)
        : shared_(std::make_shared<Shared>(batches))
    {
        for (std::size_t i = 0; i < batches.size(); ++i) {
            // An unknown author leaves the key empty; check() then skips the batch, and receiveNow
            // looks the author up itself.
            if (auto key = keys.publicKeyOf(batches[i].author()))
                shared_->results[i].key = std::move(*key);
        }
        QThreadPool *pool = QThreadPool::globalInstance();
        // There are at least two batches per helper, and one pool thread is left over. With 8
        // threads, 5 batches ask for 2 helpers, 100 ask for 7 and a single batch asks for none.
        const int wanted = int(std::min<std::size_t>(batches.size() / 2, std::size_t(std::max(0, pool->maxThreadCount() - 1))));
        for (; helpers_ < wanted; ++helpers_) {
            // tryStart fails instead of queueing when no thread is free. Leaving before the
            // increment keeps helpers_ equal to the number of releases the destructor waits for.
            // Each helper owns a pointer to Shared, since it may still be inside release() when
            // the destructor has moved on.
            if (!pool->tryStart([shared = shared_] {
                    for (std::size_t i = shared->next++; i < shared->batches.size(); i = shared->next++)
                        shared->check(i);
                    shared->finished.release();
                }))
                break;
        }
    }

    ~SignatureChecks()
    {
        // Nothing more is started; the checks under way end before the batches they read go.
        shared_->next = shared_->batches.size();
        shared_->finished.acquire(helpers_);
    }

    SignatureChecks(const SignatureChecks &) = delete;
    SignatureChecks &operator=(const SignatureChecks &) = delete;

    // The check of batch i, made here when no thread has taken it. Asked for in order.
    const Checked &of(std::size_t i)
    {
        Shared &shared = *shared_;
        if (!shared.done[i].load(std::memory_order_acquire)) {
            // next equals i only while nobody has claimed batch i, so a successful exchange claims
            // it. A larger value means a helper has it and will set done. Asked for out of order,
            // a batch could be waited for that nobody has begun.
            std::size_t expected = i;
            if (shared.next.compare_exchange_strong(expected, i + 1)) {
                shared.check(i);
            } else {
                std::unique_lock lock(shared.mutex);
                shared.checked.wait(lock, [&] { return shared.done[i].load(std::memory_order_acquire); });
            }
        }
        return shared.results[i];
    }

private:
    // results and done get one slot per batch and are never resized, so threads can fill different
    // slots at the same time.
    struct Shared {
        explicit Shared(const std::vector<ChangeBatch> &run)
            : batches(run), results(run.size()), done(std::make_unique<std::atomic<bool>[]>(run.size()))
        {
        }

        void check(std::size_t i)
        {
            const ChangeBatch &batch = batches[i];
            Checked &result = results[i];
            // Without a key or a signature, verified stays empty and receiveNow decides for
            // itself.
            if (!result.key.isEmpty() && batch.signature()) {
                try {
                    result.verified = verifyP256(result.key, batch.signingBytes(), *batch.signature());
                } catch (const std::exception &) {
                    // Left unchecked: receiveNow meets the same failure in its place.
                }
            }
            {
                // The lock is needed although done is atomic: a waiter could otherwise see done
                // unset, miss the notification sent before it sleeps, and wait for good.
                const std::lock_guard lock(mutex);
                done[i].store(true, std::memory_order_release);
            }
            checked.notify_all();
        }

        const std::vector<ChangeBatch> &batches;
        std::vector<Checked> results;
        std::unique_ptr<std::atomic<bool>[]> done;
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::condition_variable checked;
        QSemaphore finished;
    };

    std::shared_ptr<Shared> shared_;
    int helpers_ = 0;
};

} // namespace

// The system tables are merged into the given manifest, so that revocations, secrets and moves
// pass the same table checks as other changes.
Replica::Replica(Parts parts)
    : company_(std::move(parts.company)),
      signer_(parts.signer),
      clock_(std::move(parts.clock)),
      manifest_(SyncManifest::merge({parts.manifest, SyncManifest::system()})),
      store_(parts.store),
      keys_(parts.keys),
      policy_(parts.policy),
      scopes_(std::move(parts.scopes)),
      openConnection_(std::move(parts.openConnection))
{
    if (!signer_ || !store_ || !keys_ || !policy_)
        throw ArgumentError("A replica needs a signer, a store, a key directory and a policy", "parts");
    // Changes carry the clock's node and batches carry the signer's device id as author.
    // receiveNow refuses a batch in which the two differ, so other replicas would turn down what
    // this one writes.
    if (clock_.node() != signer_->deviceId())
        throw ArgumentError(
            "The clock and the signer belong to other devices", "clock", stdText(clock_.node()));
}

QString Replica::versionOf(ScopeLevel level)
{
    // writeStep puts this version into a batch as minApp, and understands() measures a received
    // batch against it, so an entry here sets a level's requirement apart from appVersion.
    static const std::map<ScopeLevel, QString> levelVersions{{ScopeLevel::kiosk, QStringLiteral("1.2.0")}};
    const auto it = levelVersions.find(level);
    return it == levelVersions.end() ? appVersion : it->second;
}

QString Replica::deviceId() const { return signer_->deviceId(); }

// Needed before batches arrive, because until then honours() knows none of the stored revocations.
// An empty store leaves the clock as it was constructed.
QCoro::Task<void> Replica::load()
{
    readNoticesFromStore();
    if (const auto newest = store_->newestHlc())
        clock_.seed(*newest);
    co_return;
}

// Rebuilds the notices from the store's live rows alone and drops what memory held, which is what
// receiveRun needs after a transaction that was not kept.
void Replica::readNoticesFromStore()
{
    SystemNotices notices;
    for (const auto &[table, spec] : SyncManifest::system().tables()) {
        for (const auto &[id, values] : store_->liveRows(table))
            notices.take(table, id, values);
    }
    revocations_ = Revocations().plus(notices.revocations);
    issuedSecret_ = IssuedSecret::newest(std::nullopt, notices.secrets);
    moveNotice_ = notices.moves.empty() ? std::nullopt : std::optional<MoveNotice>(notices.moves.front());
}

// Two writes that overlapped while waiting for the signer would both take the same next sequence
// number, so the whole step runs through chain_.
QCoro::Task<ChangeBatch> Replica::write(SyncScope scope, std::vector<LocalWrite> writes)
{
    return chain_.run<ChangeBatch>([this, scope = std::move(scope), writes = std::move(writes)]() mutable {
        return writeStep(std::move(scope), std::move(writes));
    });
}

QCoro::Task<ReceiveResult> Replica::receive(ChangeBatch batch)
{
    return chain_.run<ReceiveResult>([this, batch = std::move(batch)]() mutable { return receiveStep(std::move(batch)); });
}

QCoro::Task<SnapshotResult> Replica::installSnapshot(Snapshot snapshot)
{
    return chain_.run<SnapshotResult>(
        [this, snapshot = std::move(snapshot)]() mutable { return installStep(std::move(snapshot)); });
}

QCoro::Task<Replica::Offer> Replica::offerFor(VersionVector peer, std::vector<SyncScope> scopes,
                                              std::map<SyncScope, SnapshotMark> marks)
{
    return chain_.run<Offer>([this, peer = std::move(peer), scopes = std::move(scopes),
                              marks = std::move(marks)]() -> QCoro::Task<Offer> {
        co_return offer(peer, scopes, marks);
    });
}

// An Offer names ranges, not batches, so the caller can fetch them here up to limit at a time.
// after is the last number the peer has, upTo the last one held here.
QCoro::Task<std::vector<ChangeBatch>> Replica::offeredBatches(BatchRange range, std::size_t limit)
{
    return chain_.run<std::vector<ChangeBatch>>([this, range = std::move(range), limit]() -> QCoro::Task<std::vector<ChangeBatch>> {
        co_return store_->batchesAfter(range.scope, range.author, range.after, range.upTo, std::int64_t(limit));
    });
}

// Goes scope by scope: what the peer has of each author, whether a snapshot must go, then the
// ranges left over. Say an author stands at 55 here, the snapshot's cut is 40 and the peer has 10.
// If the snapshot is published and the peer lacks it, it is offered together with the range after
// 40 up to 55. If it is not published, 10 is below 40, so the scope is listed as behind and gets
// no range.
Replica::Offer Replica::offer(const VersionVector &peer, const std::vector<SyncScope> &scopes,
                              const std::map<SyncScope, SnapshotMark> &marks) const
{
    std::vector<SyncScope> ordered;
    for (const SyncScope &scope : scopes) {
        if (scopes_.contains(scope) && std::find(ordered.begin(), ordered.end(), scope) == ordered.end())
            ordered.push_back(scope);
    }
    // Being stable, the sort keeps the order asked for among scopes of one level.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SyncScope &a, const SyncScope &b) { return a.level() < b.level(); });

    const VersionVector own = store_->versionVector();
    Offer result;
    for (const SyncScope &scope : ordered) {
        const auto ownScope = own.scopes().find(scope);
        const VersionVector::Authors noAuthors;
        const VersionVector::Authors &authors = ownScope == own.scopes().end() ? noAuthors : ownScope->second;
        std::map<QString, std::int64_t> known;
        for (const auto &[author, seq] : authors)
            known[author] = peer.seqOf(scope, author);

        bool behind = false;
        if (const auto held = store_->snapshot(scope)) {
            const Snapshot &snapshot = held->snapshot;
            const auto mark = marks.find(scope);
            // The same id, or a mark that supersedes this one, means the peer needs no snapshot
            // from here.
            const bool peerHasIt = mark != marks.end()
                                   && (mark->second.id == snapshot.id() || mark->second.supersedes(snapshot.mark()));
            if (held->published && !peerHasIt) {
                result.snapshots.push_back(snapshot);
                for (const auto &[author, seq] : snapshot.cut()) {
                    const auto entry = known.find(author);
                    const std::int64_t before = entry == known.end() ? peer.seqOf(scope, author) : entry->second;
                    // The snapshot lifts the peer to the cut, while a peer already beyond it keeps
                    // its higher number and is not offered those batches again.
                    known[author] = std::max(before, seq);
                }
            }
            // Once the snapshot has been added above, no author can be below the cut. This finds
            // the other case: the snapshot is not offered, yet the peer lacks numbers inside its
            // cut.
            for (const auto &[author, seq] : snapshot.cut()) {
                const auto entry = known.find(author);
                if ((entry == known.end() ? peer.seqOf(scope, author) : entry->second) < seq)
                    behind = true;
            }
        }
        if (behind) {
            result.behind.push_back(scope);
            continue;
        }
        for (const auto &[author, seq] : authors) {
            const std::int64_t peerSeq = known[author];
            if (peerSeq < seq)
                result.batches.push_back(BatchRange{.scope = scope, .author = author, .after = peerSeq, .upTo = seq});
        }
    }
    return result;
}

// A deleted row gives the same empty answer as a row that was never stored.
QCoro::Task<std::optional<SyncColumns>> Replica::read(QString table, QString id) const
{
    const std::optional<RowState> state = store_->row(RowKey{std::move(table), std::move(id)});
    if (!state || !state->isLive())
        co_return std::nullopt;
    co_return state->values();
}

bool Replica::understands(const ChangeBatch &batch) const
{
    return compareAppVersions(versionOf(batch.scope().level()), batch.minApp()) >= 0;
}

// The checks, the merge and the signature all come before the store is written, so a refused write
// or a failing signer leaves no rows behind. Clock ticks already taken are not given back.
QCoro::Task<ChangeBatch> Replica::writeStep(SyncScope scope, std::vector<LocalWrite> writes)
{
    if (!scopes_.contains(scope))
        throw ArgumentError("Not held by this replica", "scope", stdText(scope.toString()));

    std::vector<Change> changes;
    changes.reserve(writes.size());
    // One tick is taken per write, in the order given, so a later write to the same row has the
    // later stamp.
    for (LocalWrite &write : writes)
        changes.emplace_back(clock_.tick(), std::move(write.table), std::move(write.id), write.op, std::move(write.columns));

    const ScopeLevel level = scope.level();
    // merge() dereferences the table's spec, so an unknown table has to be refused before it.
    for (const Change &change : changes) {
        const TableSpec *spec = manifest_.spec(change.table());
        if (!spec || spec->level != level)
            throw ArgumentError("Not a " + levelName(level) + " table in the manifest", "table", stdText(change.table()));
    }

    // Merged now because the changes are moved into the batch below.
    SqliteSyncStore::RowWrites rows = merge(changes);
    // With 7 held, the new batch starts at 8, the held + 1 that receiveNow demands on the other
    // side.
    const std::int64_t seq = store_->seqOf(scope, deviceId());
    const ChangeBatch batch(ChangeBatch::Fields{
        .protocolVersion = ChangeBatch::currentProtocolVersion,
        .minApp = versionOf(level),
        .company = company_,
        .scope = scope,
        .author = deviceId(),
        .seqFrom = seq + 1,
        .changes = std::move(changes),
        .signature = std::nullopt,
    });
    // Read before signing, so that a malformed system row fails while nothing has been signed or
    // stored.
    const SystemNotices notices = noticesOf(rows);

    QCoro::Task<QByteArray> signing = signer_->sign(batch.signingBytes());
    const QByteArray signature = co_await std::move(signing);
    ChangeBatch signedBatch = batch.withSignature(signature);
    commit(signedBatch, rows, notices);
    co_return signedBatch;
}

QCoro::Task<std::vector<Replica::Received>> Replica::receiveAll(std::vector<ChangeBatch> batches)
{
    return chain_.run<std::vector<Received>>([this, batches = std::move(batches)]() -> QCoro::Task<std::vector<Received>> {
        co_return receiveRun(batches);
    });
}

// Returns one entry per batch, in the same order: a result or the refusal. A refused batch does
// not stop the run, but its numbers stay missing, so batches that follow on from it are refused
// too: if 5 was refused, 6 is not held + 1.
std::vector<Replica::Received> Replica::receiveRun(const std::vector<ChangeBatch> &batches)
{
    // The run's signatures are checked ahead on other threads while it is applied; receiveNow uses
    // a check in its place when the author's key is still the one it was made with.
    SignatureChecks checks(batches, *keys_);
    std::vector<Received> received;
    received.reserve(batches.size());
    // A refusal is found before its batch writes anything; a failure while writing spoils the run.
    // Called while a refusal is being handled.
    const auto refused = [&] {
        if (store_->spoilt())
            throw;
        received.push_back(Received{.result = std::nullopt, .refusal = std::current_exception()});
    };
    const auto take = [&](const ChangeBatch &batch) {
        try {
            // The index comes from the batch's address, so take must be given the elements of
            // batches themselves and never copies.
            const std::size_t i = std::size_t(&batch - batches.data());
            received.push_back(Received{.result = receiveNow(batch, &checks.of(i)), .refusal = nullptr});
        } catch (const BatchRejected &) {
            refused();
        } catch (const AppTooOld &) {
            refused();
        } catch (const FormatError &) {
            refused();
        } catch (const ArgumentError &) {
            refused();
        }
    };
    try {
        // receiveNow reads sequence numbers and rows from the store, so each batch builds on what
        // the ones before it wrote inside this transaction.
        store_->inOneTransaction([&] {
            for (const ChangeBatch &batch : batches)
                take(batch);
        });
        return received;
    } catch (...) {
        // Nothing of the run was kept, and what the notices learnt from it goes too.
        readNoticesFromStore();
    }
    // Once more a batch at a time, each in a transaction of its own: the batches before the one
    // that failed are kept, and its failure reaches the caller as it would have alone.
    received.clear();
    // The same checks serve this second pass: finished ones are handed out again, and the rest are
    // claimed in order as before.
    for (const ChangeBatch &batch : batches)
        take(batch);
    return received;
}

QCoro::Task<ReceiveResult> Replica::receiveStep(ChangeBatch batch)
{
    co_return receiveNow(batch);
}

// The signature is settled before the sequence numbers are compared, so a badly signed batch is
// refused even when its numbers would make it a duplicate. commit() is the last step, so a refusal
// before it leaves the store as it was, and receiveRun can go on within the same transaction.
ReceiveResult Replica::receiveNow(const ChangeBatch &batch, const CheckedSignature *checked)
{
    const SyncScope &scope = batch.scope();
    const QString &author = batch.author();

    if (batch.company() != company_)
        throw BatchRejected("Batch from another company");
    if (batch.protocolVersion() != ChangeBatch::currentProtocolVersion)
        throw BatchRejected("Protocol version " + std::to_string(batch.protocolVersion()));
    if (!understands(batch))
        throw AppTooOld(stdText(batch.minApp()));
    if (!scopes_.contains(scope))
        throw BatchRejected("Scope " + stdText(scope.toString()) + " is not held here");
    const std::optional<QByteArray> key = keys_->publicKeyOf(author);
    if (!key)
        throw BatchRejected("Unknown device " + stdText(author));
    // A ready answer is taken, whether true or false, if it was made with the key the directory
    // gives now. Otherwise the signature is verified here, and a batch without one counts as not
    // verified.
    const bool verified = checked && checked->verified && checked->key == *key
                              ? *checked->verified
                              : batch.signature() && verifyP256(*key, batch.signingBytes(), *batch.signature());
    if (!verified)
        throw BatchRejected("Bad signature from " + stdText(author));
    // Asked at the moment of applying, so a revocation committed by an earlier batch of the same
    // run already counts.
    if (!honours(batch))
        throw BatchRejected(stdText(author) + " is revoked");

    const std::int64_t held = store_->seqOf(scope, author);
    // With 12 held, a batch of 10 to 12 is a duplicate and 13 to 15 is the next one. 11 to 14
    // overlaps and 14 to 16 leaves a gap, so both are refused.
    if (held >= batch.seqTo())
        return ReceiveResult::duplicate;
    if (batch.seqFrom() != held + 1)
        throw BatchRejected("Expected " + stdText(author) + " in " + stdText(scope.toString()) + " from "
                            + std::to_string(held + 1) + ", got " + std::to_string(batch.seqFrom()));

    const ScopeLevel level = scope.level();
    for (const Change &change : batch.changes()) {
        const TableSpec *spec = manifest_.spec(change.table());
        if (!spec || spec->level != level)
            throw BatchRejected(stdText(change.table()) + " is not a " + levelName(level) + " table");
    }
    // Placed after the table checks and before the clock moves or any row is merged.
    policy_->check(batch, manifest_);

    // The clock keeps what earlier changes moved it by, even when a later change is refused.
    for (const Change &change : batch.changes()) {
        if (change.hlc().node() != author)
            throw BatchRejected("Change stamped by another device's clock");
        try {
            clock_.receive(change.hlc());
        } catch (const HlcException &error) {
            throw BatchRejected(error.message());
        }
    }

    SqliteSyncStore::RowWrites rows;
    // Content that cannot be merged, or cannot be read as a notice, becomes BatchRejected, which
    // take records against this one batch instead of ending the run.
    try {
        rows = merge(batch.changes());
    } catch (const SyncViolation &error) {
        throw BatchRejected(error.message());
    }
    SystemNotices notices;
    try {
        notices = noticesOf(rows);
    } catch (const TypeError &error) {
        throw BatchRejected(error.message());
    } catch (const FormatError &error) {
        throw BatchRejected(error.message());
    }
    commit(batch, rows, notices);
    return ReceiveResult::applied;
}

// A revoked device's batches still count up to the number its revocation honours in that scope.
// With 20 honoured, a batch ending at 20 passes, while 19 to 21 is refused whole. A scope the
// revocation does not name counts as 0.
bool Replica::honours(const ChangeBatch &batch) const
{
    if (!revocations_.devices().contains(batch.author()))
        return true;
    const QString scope = batch.scope().toString();
    // When a device has several revocations, one that reaches the batch's last number is enough.
    for (const Revocation &revocation : revocations_.list()) {
        if (revocation.kind != RevocationKind::device || revocation.device != batch.author())
            continue;
        const auto honoured = revocation.honoured.find(scope);
        if ((honoured == revocation.honoured.end() ? 0 : honoured->second) >= batch.seqTo())
            return true;
    }
    return false;
}

// Works out the new rows without writing them. Changes to rows A, B, A give two states, with A's
// built from the first and then the third change. The tables must be in the manifest, which both
// callers check first.
SqliteSyncStore::RowWrites Replica::merge(const std::vector<Change> &changes) const
{
    SqliteSyncStore::RowWrites rows;
    std::map<RowKey, std::size_t> touched;
    std::vector<RowKey> firstTouched;
    for (const Change &change : changes) {
        RowKey key{change.table(), change.row()};
        // The size is read before the push, so it is the index the new key will get. A row seen
        // before keeps its first index.
        if (touched.emplace(key, firstTouched.size()).second)
            firstTouched.push_back(std::move(key));
    }
    std::vector<std::optional<RowState>> states = store_->rows(firstTouched);
    for (const Change &change : changes) {
        const std::size_t at = touched.at(RowKey{change.table(), change.row()});
        std::optional<RowState> &state = states[at];
        state = mergeChange(*manifest_.spec(change.table()), state, change);
    }
    rows.reserve(firstTouched.size());
    // Each key came from a change, so the loop above has given it a state.
    for (std::size_t i = 0; i < firstTouched.size(); ++i)
        rows.emplace_back(std::move(firstTouched[i]), std::move(*states[i]));
    return rows;
}

// Looks at the merged rows and not at the changes, so a notice reflects the row as it will be
// stored.
SystemNotices Replica::noticesOf(const SqliteSyncStore::RowWrites &rows)
{
    SystemNotices notices;
    for (const auto &[key, state] : rows) {
        if (SyncManifest::system().spec(key.table) && state.isLive())
            notices.take(key.table, key.row, state.values());
    }
    return notices;
}

void Replica::commit(const ChangeBatch &batch, const SqliteSyncStore::RowWrites &rows, const SystemNotices &notices)
{
    // If this throws, the notices in memory keep their earlier values.
    store_->commit(batch, rows);
    // Only what the store now holds may change what this replica believes.
    if (!notices.revocations.empty())
        revocations_ = revocations_.plus(notices.revocations);
    // The secret already held takes part in the choice, so a batch without secrets does not clear
    // it.
    issuedSecret_ = IssuedSecret::newest(issuedSecret_, notices.secrets);
    if (!notices.moves.empty())
        moveNotice_ = notices.moves.back();
}

} // namespace kuvra
