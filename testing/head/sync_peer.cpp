/*
 * Keeps a Head's synced data in memory, as one snapshot per scope plus the batches that came after
 * it, and plays the Head in a sync session. opened() resets the session and sends the state;
 * received() then dispatches each device message, and the device's state triggers answer(), which
 * sends chains, snapshots, batches and a closing count. What the device sends is checked before it
 * joins the same store that write(), seed() and compact() fill. Fault switches bend single steps,
 * and send() counts the frames it passes to the connection.
 */
#include "head/sync_peer.h"

#include "sync/bytes.h"
#include "sync/canonical_json.h"
#include "sync/crypto_util.h"
#include "sync/merge.h"

#include <algorithm>

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

// Spelled out here rather than taken from the device's code, so that a typo cannot pass on both
// sides at once.
const QByteArray snapshotLabel = QByteArrayLiteral("kuvra-sync-v1 snapshot");

std::string stdText(const QString &value) { return value.toStdString(); }

QByteArray snapshotSigningBytes(const Snapshot &snapshot)
{
    return snapshotLabel + canonicalJsonBytes(snapshot.header());
}

// The signature is made over the header of a finished snapshot, so an unsigned draft has to be
// built first.
Snapshot signSnapshot(const TestDevice &signer, Snapshot::Fields fields)
{
    const Snapshot draft(std::move(fields));
    return draft.withSignature(signP256Deterministic(signer.key.privateScalar(), snapshotSigningBytes(draft)));
}

} // namespace

// known_ holds pointers into the company, which must outlive the peer. The ghost device is left
// out of it and has an empty chain, so deviceNamed() can't find it and answer() sends no chain for
// it.
SyncPeer::SyncPeer(const TestCompany &company, SyncManifest manifest)
    : company_(company), manifest_(SyncManifest::merge({manifest, SyncManifest::system()})),
      ghost_{TestCompany::keyFor("pos-ghost", 0x60057), {}},
      known_{&company.head, &company.branchHead, &company.owner, &company.admin, &company.staff, &company.member}
{
}

// Keeps each device's stamps rising even when the clock stands still or goes back. For a new
// device, the times 1000, 1000, 990 and 1001 give 1000/0, 1000/1, 1000/2 and 1001/0.
Hlc SyncPeer::stamp(const QString &device, std::int64_t nowMs)
{
    auto &[millis, counter] = lastStamp_[device];
    if (nowMs > millis) {
        millis = nowMs;
        counter = 0;
    } else {
        ++counter;
    }
    return Hlc(millis, counter, device);
}

// Signs the writes as one batch and stores it as if the author had synced it. Numbering continues
// from held(): with 4 held for this author in this scope the batch starts at 5, with nothing held
// at 1.
ChangeBatch SyncPeer::write(const TestDevice &author, const SyncScope &scope, const std::vector<LocalWrite> &writes,
                            std::int64_t nowMs)
{
    std::vector<Change> changes;
    for (const LocalWrite &write : writes)
        changes.emplace_back(stamp(author.id(), nowMs), write.table, write.id, write.op, write.columns);
    const ChangeBatch draft(ChangeBatch::Fields{.minApp = QStringLiteral("1.2.0"),
                                                .company = company_.company,
                                                .scope = scope,
                                                .author = author.id(),
                                                .seqFrom = held(scope, author.id()) + 1,
                                                .changes = std::move(changes)});
    // Batches are signed over their canonical body with no label.
    const ChangeBatch batch = draft.withSignature(signP256Deterministic(author.key.privateScalar(),
                                                                        canonicalJsonBytes(draft.body())));
    batches_[scope][author.id()].push_back(batch);
    return batch;
}

// Builds a first snapshot straight from values, with an empty cut and no predecessor. It replaces
// any snapshot held for the scope but leaves the scope's batches in place.
Snapshot SyncPeer::seed(const SyncScope &scope, const TestDevice &signer, const std::map<RowKey, SyncColumns> &rows,
                        std::int64_t nowMs)
{
    Snapshot::Rows states;
    for (const auto &[key, columns] : rows) {
        RowState::Columns stamped;
        // All columns share one time, so the counter tells them apart: three columns on a device
        // with no earlier stamp get counters 0, 1 and 2.
        for (const auto &[name, value] : columns)
            stamped.emplace_back(name, ColumnValue{value, stamp(signer.id(), nowMs)});
        states.emplace(key, RowState(std::move(stamped)));
    }
    const Snapshot snapshot = signSnapshot(signer, Snapshot::Fields{.v = 1,
                                                                    .minApp = QStringLiteral("1.2.0"),
                                                                    .company = company_.company,
                                                                    .scope = scope,
                                                                    .signer = signer.id(),
                                                                    .cut = {},
                                                                    .prev = std::nullopt,
                                                                    .at = nowMs,
                                                                    .rows = std::move(states)});
    hold(snapshot);
    return snapshot;
}

// Folds the scope's batches into its last snapshot and signs the result as the successor, linked
// through prev. Without an earlier snapshot it starts from no rows, an empty cut and no prev.
Snapshot SyncPeer::compact(const SyncScope &scope, const TestDevice &signer, std::int64_t nowMs)
{
    const auto previous = snapshots_.find(scope);
    std::map<RowKey, RowState> rows;
    Snapshot::Cut cut;
    std::optional<QString> prev;
    if (previous != snapshots_.end()) {
        rows = previous->second.rows();
        cut = previous->second.cut();
        prev = previous->second.id();
    }
    for (const auto &[author, list] : batches_[scope]) {
        for (const ChangeBatch &batch : list) {
            for (const Change &change : batch.changes()) {
                // The change's table must be known to the manifest, since the spec is dereferenced
                // straight away.
                const TableSpec &spec = *manifest_.spec(change.table());
                const RowKey key{change.table(), change.row()};
                const auto current = rows.find(key);
                RowState merged = mergeChange(spec, current == rows.end() ? std::nullopt : std::optional<RowState>(current->second), change);
                rows.insert_or_assign(key, std::move(merged));
            }
            // An author new to the cut starts at 0, and the maximum keeps an entry inherited from
            // the earlier snapshot from going down.
            cut[author] = std::max(cut[author], batch.seqTo());
        }
    }
    // Rows pass through bare() only after the last change is merged, so the merges above work on
    // the rows as they accumulate.
    Snapshot::Rows bareRows;
    for (const auto &[key, row] : rows)
        bareRows.emplace(key, bare(*manifest_.spec(key.table), row));
    const Snapshot snapshot = signSnapshot(signer, Snapshot::Fields{.v = 1,
                                                                    .minApp = QStringLiteral("1.2.0"),
                                                                    .company = company_.company,
                                                                    .scope = scope,
                                                                    .signer = signer.id(),
                                                                    .cut = cut,
                                                                    .prev = prev,
                                                                    .at = nowMs,
                                                                    .rows = std::move(bareRows)});
    // The cut now accounts for these batches, and held() reads it, so an author's next batch
    // continues the numbering instead of restarting at 1.
    batches_.erase(scope);
    hold(snapshot);
    return snapshot;
}

void SyncPeer::hold(const Snapshot &snapshot)
{
    snapshots_.insert_or_assign(snapshot.scope(), snapshot);
}

// Takes the higher of the snapshot's cut and the author's last batch: a cut of 7 followed by a
// batch 8..9 gives 9, and an unknown author gives 0. Looking only at the last batch relies on
// write() and take() appending in ascending order.
std::int64_t SyncPeer::held(const SyncScope &scope, const QString &author) const
{
    std::int64_t seq = 0;
    if (const auto snapshot = snapshots_.find(scope); snapshot != snapshots_.end()) {
        if (const auto entry = snapshot->second.cut().find(author); entry != snapshot->second.cut().end())
            seq = entry->second;
    }
    if (const auto inScope = batches_.find(scope); inScope != batches_.end()) {
        if (const auto list = inScope->second.find(author); list != inScope->second.end() && !list->second.empty())
            seq = std::max(seq, list->second.back().seqTo());
    }
    return seq;
}

VersionVector SyncPeer::versionVector() const
{
    VersionVector vector;
    for (const auto &[scope, snapshot] : snapshots_) {
        for (const auto &[author, seq] : snapshot.cut())
            vector.advance(scope, author, seq);
    }
    for (const auto &[scope, authors] : batches_) {
        for (const auto &[author, list] : authors) {
            // The maximum keeps the cut's number where the last batch lies below it: cut 9 and a
            // last batch ending at 7 stay at 9.
            if (!list.empty())
                vector.advance(scope, author, std::max(list.back().seqTo(), vector.seqOf(scope, author)));
        }
    }
    return vector;
}

// Lays down all snapshots first and merges the batches on top. Changes are folded in scope by
// scope and author by author, not in stamp order, so the result relies on mergeChange() to settle
// which value wins.
std::map<RowKey, RowState> SyncPeer::rows() const
{
    std::map<RowKey, RowState> rows;
    for (const auto &[scope, snapshot] : snapshots_)
        for (const auto &[key, row] : snapshot.rows())
            rows.insert_or_assign(key, row);
    for (const auto &[scope, authors] : batches_) {
        for (const auto &[author, list] : authors) {
            for (const ChangeBatch &batch : list) {
                for (const Change &change : batch.changes()) {
                    const RowKey key{change.table(), change.row()};
                    const auto current = rows.find(key);
                    RowState merged = mergeChange(*manifest_.spec(change.table()),
                                                  current == rows.end() ? std::nullopt : std::optional<RowState>(current->second),
                                                  change);
                    rows.insert_or_assign(key, std::move(merged));
                }
            }
        }
    }
    return rows;
}

// Returns null for a device outside the company's fixed set; answer() then leaves its chain out.
const TestDevice *SyncPeer::deviceNamed(const QString &id) const
{
    for (const TestDevice *device : known_) {
        if (device->id() == id)
            return device;
    }
    return nullptr;
}

// The Head's own reading of who may read what: its own head reads all; a branch's head and staff
// the company scope and their branch's scopes; nobody else anything.
bool SyncPeer::deviceMayRead(const SyncScope &scope) const
{
    if (device_.role != DeviceRole::head && device_.role != DeviceRole::staff)
        return false;
    if (device_.role == DeviceRole::head && !device_.branch)
        return true;
    if (scope.level() == ScopeLevel::company)
        return true;
    // This comes before the branch comparison, so a restricted scope is open only to a head
    // without a branch.
    if (scope.level() == ScopeLevel::restricted)
        return false;
    // Staff of branch b1 thus get the scopes of b1 but not those of b2.
    return device_.branch == scope.branchId();
}

// A negative cutAfter turns the cut off. With 2, the first two frames go out, the second also
// closes the channel, and later calls do nothing. With 0, no frame is sent and the channel is not
// closed here.
void SyncPeer::send(HeadConnection &connection, const Json &message)
{
    if (faults.cutAfter >= 0 && last_.framesSent >= faults.cutAfter)
        return;
    connection.sendJson(message);
    ++last_.framesSent;
    if (faults.cutAfter >= 0 && last_.framesSent >= faults.cutAfter)
        connection.closeChannel();
}

void SyncPeer::opened(HeadConnection &connection)
{
    ++sessions_;
    last_ = Session{};
    device_ = connection.record().deviceChain.first();
    // Keys from an earlier session are dropped. The connecting device's own key comes from its
    // handshake chain, so its batches need no "certs" message, while those of other authors do.
    deviceKeys_.clear();
    deviceKeys_.insert({device_.device, device_.key});
    // The early "done" stands in for the state, and received() will not answer the device's state
    // under this fault either.
    if (faults.doneFirst) {
        send(connection, {{"t", "done"}, {"sent", 0}});
        return;
    }
    Json scopes = Json::array();
    Json snaps = Json::object();
    for (const SyncScope &scope : this->scopes) {
        if (!deviceMayRead(scope))
            continue;
        scopes.push_back(stdText(scope.toString()));
        if (const auto snapshot = snapshots_.find(scope); snapshot != snapshots_.end()) {
            const Snapshot &held = snapshot->second;
            snaps[stdText(scope.toString())] = held.mark().toJson();
        }
    }
    send(connection, {{"t", "state"}, {"v", 1}, {"scopes", scopes}, {"vv", versionVector().toJson()}, {"snaps", snaps}});
}

void SyncPeer::received(HeadConnection &connection, const Json &message)
{
    const std::string type = message.value("t", "");
    // A missing field or a malformed value throws somewhere below; catching it here turns it into
    // a complaint and keeps the session going.
    try {
        if (type == "state") {
            last_.deviceState = message;
            if (message.at("v") != 1)
                complain("state v is not 1");
            if (!faults.doneFirst && !faults.idle)
                answer(connection, message);
        } else if (type == "certs") {
            takeChains(message.at("chains"));
        } else if (type == "snapshot") {
            pendingHeader_ = message.at("header");
            pendingRows_ = Json::array();
            // An empty snapshot has no rows frame to complete it, so it is taken at once.
            if (pendingHeader_->at("count") == 0)
                takeSnapshot();
        } else if (type == "rows") {
            last_.rowFrames.push_back(message.at("rows").size());
            if (message.at("rows").size() > 2000)
                complain("a rows frame of " + std::to_string(message.at("rows").size()));
            if (!pendingHeader_) {
                complain("rows without a header");
                return;
            }
            for (const Json &row : message.at("rows"))
                pendingRows_.push_back(row);
            // Frames add up until the announced count is reached: 4500 rows sent as 2000, 2000 and
            // 500 complete on the third. An oversized frame is complained about above but its rows
            // still count.
            if (pendingRows_.size() >= pendingHeader_->at("count").get<std::size_t>())
                takeSnapshot();
        } else if (type == "batch") {
            take(message.at("batch"));
            if (faults.closeAfterTaking >= 0 && std::ssize(last_.taken) >= faults.closeAfterTaking)
                connection.closeChannel();
        } else if (type == "done") {
            last_.deviceSent = message.at("sent").get<std::int64_t>();
            // Refused batches are not in taken, so a refusal also shows up here as a mismatch with
            // the device's count.
            if (*last_.deviceSent != std::int64_t(last_.taken.size()))
                complain("done says " + std::to_string(*last_.deviceSent) + " batches, " + std::to_string(last_.taken.size()) + " came");
        } else {
            complain("unexpected message " + message.dump());
        }
    } catch (const std::exception &error) {
        complain(type + ": " + error.what());
    }
}

// Only the company head signs snapshots; a device passes on what it holds, unchanged.
void SyncPeer::takeSnapshot()
{
    // Header and rows are both emptied before parsing, so a snapshot that fails to parse leaves
    // nothing behind for the next rows frame to join.
    const Json header = *std::exchange(pendingHeader_, std::nullopt);
    const Snapshot snapshot = Snapshot::fromParts(header, std::exchange(pendingRows_, Json::array()));
    if (snapshot.signer() != company_.head.id() || !snapshot.sig()
        || !verifyP256(company_.head.key.publicKey(), snapshotSigningBytes(snapshot), *snapshot.sig())) {
        complain("a snapshot that the head did not sign");
        return;
    }
    last_.snapshots.push_back(snapshot);
    // A Head that lost its data takes back what its devices still hold.
    if (!snapshots_.contains(snapshot.scope()))
        hold(snapshot);
}

void SyncPeer::takeChains(const Json &chains)
{
    for (const Json &chainJson : chains) {
        CertificateChain chain;
        for (const Json &certificate : chainJson)
            chain.push_back(DeviceCertificate::fromJson(certificate));
        // A chain that fails verification adds no key but does not stop the ones after it.
        try {
            const DeviceCertificate leaf = verifyChain(chain, company_.anchor);
            deviceKeys_.insert_or_assign(leaf.device, leaf.key);
        } catch (const std::exception &error) {
            complain(std::string("chain: ") + error.what());
        }
    }
}

// Accepts a batch only if a known key signed it and it directly follows what is held. With 5 held,
// 6..8 is taken, 3..5 is reported as re-sent, and both 7..9 and 4..6 as a gap, because seqFrom
// must be exactly 6.
void SyncPeer::take(const Json &batchJson)
{
    const ChangeBatch batch = ChangeBatch::fromJson(batchJson);
    const auto key = deviceKeys_.find(batch.author());
    if (key == deviceKeys_.end()) {
        complain("batch from " + stdText(batch.author()) + " without a chain");
        return;
    }
    if (!batch.signature() || !verifyP256(key->second, canonicalJsonBytes(batch.body()), *batch.signature())) {
        complain("bad signature on a batch of " + stdText(batch.author()));
        return;
    }
    if (batch.company() != company_.company) {
        complain("batch of another company");
        return;
    }
    const std::int64_t seq = held(batch.scope(), batch.author());
    if (batch.seqTo() <= seq) {
        complain("re-sent " + stdText(batch.author()) + " " + std::to_string(batch.seqFrom()) + ".." + std::to_string(batch.seqTo()));
        return;
    }
    if (batch.seqFrom() != seq + 1) {
        complain("gap before " + stdText(batch.author()) + " " + std::to_string(batch.seqFrom()));
        return;
    }
    // The batch is stored before onTaken runs, so the callback already finds it in rows() and
    // versionVector().
    batches_[batch.scope()][batch.author()].push_back(batch);
    last_.taken.push_back(batch);
    if (onTaken)
        onTaken(batch);
}

// Sends the header, then the rows in frames of up to 2000: 4500 rows go as 2000, 2000 and 500, and
// an empty snapshot is the header alone. The count faults alter just the announced number, and
// hugeCount wins if both are set.
void SyncPeer::sendSnapshot(HeadConnection &connection, const Snapshot &snapshot)
{
    Json header = snapshot.headerJson();
    if (faults.countZero)
        header["count"] = 0;
    if (faults.hugeCount)
        header["count"] = std::int64_t{1'000'000'000'000};
    send(connection, {{"t", "snapshot"}, {"header", header}});
    const Json &rows = snapshot.rowsJson();
    std::size_t first = 0;
    while (first < rows.size()) {
        // first advances by the same size, so after an oversized frame the next one starts at row
        // 2001 and no row is lost or repeated.
        const std::size_t size = faults.oversizedFrame && first == 0 ? 2001 : 2000;
        Json part = Json::array();
        for (std::size_t i = first; i < std::min(rows.size(), first + size); ++i)
            part.push_back(rows[i]);
        send(connection, {{"t", "rows"}, {"rows", part}});
        first += size;
    }
}

void SyncPeer::startEndlessRows(HeadConnection &connection, const Json &header)
{
    Json endlessHeader = header;
    endlessHeader["count"] = 1'000'000;
    send(connection, {{"t", "snapshot"}, {"header", endlessHeader}});
    endlessStamp_ = stdText(stamp(company_.head.id(), connection.clock().nowMs()).toString());
    endlessSent_ = 0;
    // The timer holds the connection weakly, so a pending callback does not keep a finished
    // session alive.
    const std::weak_ptr<HeadConnection> weak = connection.weak_from_this();
    endless_ = connection.clock().schedule(faults.endlessPeriod, [this, weak] { sendEndlessRows(weak); });
}

void SyncPeer::sendEndlessRows(const std::weak_ptr<HeadConnection> &weak)
{
    const auto connection = weak.lock();
    // Returning without scheduling again is what ends the stream. Nothing stops it at the
    // announced million, which is reached after 500 frames.
    if (!connection || connection->ended())
        return;
    Json rows = Json::array();
    for (int i = 0; i < 2000; ++i) {
        // The counter runs on across frames, so row names stay distinct: the first frame ends with
        // endless-1999 and the second starts with endless-2000.
        rows.push_back({{"t", "settings"}, {"r", "endless-" + std::to_string(endlessSent_++)},
                        {"c", {{"value", {"x", endlessStamp_}}}}, {"d", nullptr}});
    }
    send(*connection, {{"t", "rows"}, {"rows", std::move(rows)}});
    endless_ = connection->clock().schedule(faults.endlessPeriod, [this, weak] { sendEndlessRows(weak); });
}

// Works out what the device lacks and sends it in a fixed order: chains, snapshots, batches, then
// the closing count. Chains lead so that the device has the signers' keys before it meets their
// signatures.
void SyncPeer::answer(HeadConnection &connection, const Json &state)
{
    // A state without "vv" throws here, before anything is sent, and becomes a complaint in
    // received(); a missing "snaps" just means the device holds no snapshot.
    const VersionVector theirs = VersionVector::fromJson(state.at("vv"));
    const Json snaps = state.value("snaps", Json::object());

    std::vector<SyncScope> offered;
    for (const SyncScope &scope : scopes) {
        if (deviceMayRead(scope))
            offered.push_back(scope);
    }
    // Lower levels go first, and the stable sort keeps the configured order of scopes within one
    // level.
    std::stable_sort(offered.begin(), offered.end(), [](const SyncScope &a, const SyncScope &b) { return a.level() < b.level(); });

    std::vector<Snapshot> snapshots;
    std::vector<ChangeBatch> batches;
    for (const SyncScope &scope : offered) {
        std::map<QString, std::int64_t> known;
        if (const auto held = snapshots_.find(scope); held != snapshots_.end()) {
            const std::string scopeText = stdText(scope.toString());
            const bool theyHaveIt = snaps.contains(scopeText) && snaps[scopeText].value("id", "") == stdText(held->second.id());
            // Only a snapshot that is about to be sent raises known. If its cut is 7 and the
            // device has 3, batch 5..7 is skipped as covered and 8..9 is sent; if the device
            // already holds that snapshot, its own version vector decides alone.
            if (!theyHaveIt) {
                snapshots.push_back(held->second);
                for (const auto &[author, seq] : held->second.cut())
                    known[author] = seq;
            }
        }
        if (const auto inScope = batches_.find(scope); inScope != batches_.end()) {
            for (const auto &[author, list] : inScope->second) {
                const std::int64_t from = faults.resendHeld ? 0 : std::max(known[author], theirs.seqOf(scope, author));
                for (const ChangeBatch &batch : list) {
                    // A batch goes out whole if its end lies past what the device has: from 7, a
                    // batch 6..8 is still sent.
                    if (batch.seqTo() > from)
                        batches.push_back(batch);
                }
            }
        }
    }
    // Rebuilds each snapshot with the same rows but with the branch head as signer, so the
    // signature matches the named signer and just the signer is the wrong one.
    if (faults.branchSignedSnapshot) {
        for (Snapshot &snapshot : snapshots) {
            Snapshot::Fields fields{.v = snapshot.v(), .minApp = snapshot.minApp(), .company = snapshot.company(),
                                    .scope = snapshot.scope(), .signer = company_.branchHead.id(), .cut = snapshot.cut(),
                                    .prev = snapshot.prev(), .at = snapshot.at(), .rows = snapshot.rows()};
            snapshot = signSnapshot(company_.branchHead, std::move(fields));
        }
    }

    // A list instead of a set keeps the chains in order of first use. The company head is added
    // even when it signed nothing that is sent.
    std::vector<QString> vouched;
    const auto vouch = [&](const QString &device) {
        if (std::find(vouched.begin(), vouched.end(), device) == vouched.end())
            vouched.push_back(device);
    };
    for (const ChangeBatch &batch : batches)
        vouch(batch.author());
    for (const Snapshot &snapshot : snapshots)
        vouch(snapshot.signer());
    vouch(company_.head.id());
    Json chains = Json::array();
    for (const QString &device : vouched) {
        if (const TestDevice *known = deviceNamed(device)) {
            Json chain = Json::array();
            for (const DeviceCertificate &certificate : known->chain)
                chain.push_back(certificate.toJson());
            chains.push_back(chain);
        }
    }
    if (faults.rowsWithoutHeader)
        send(connection, {{"t", "rows"}, {"rows", Json::array({{{"t", "settings"}, {"r", "stray"}, {"c", Json::object()}, {"d", nullptr}}})}});
    send(connection, {{"t", "certs"}, {"chains", chains}});
    // This path ends without batches or "done", and it needs at least one snapshot to send;
    // otherwise the normal answer follows.
    if (faults.endlessRows && !snapshots.empty()) {
        startEndlessRows(connection, snapshots.front().headerJson());
        return;
    }

    for (const Snapshot &snapshot : snapshots) {
        // Sends the header and the first 2000 rows, then starts over with the full snapshot under
        // a second header. Smaller snapshots are left alone, since one frame would already
        // complete them.
        if (faults.snapshotCutOff && snapshot.rows().size() > 2000) {
            send(connection, {{"t", "snapshot"}, {"header", snapshot.headerJson()}});
            Json part = Json::array();
            for (std::size_t i = 0; i < 2000; ++i)
                part.push_back(snapshot.rowsJson()[i]);
            send(connection, {{"t", "rows"}, {"rows", part}});
        }
        sendSnapshot(connection, snapshot);
    }

    int sent = 0;
    for (const ChangeBatch &batch : batches) {
        // Copies are not counted: three batches sent twice make six frames, but "done" still says
        // 3.
        for (int copy = 0; copy < (faults.duplicateBatches ? 2 : 1); ++copy)
            send(connection, {{"t", "batch"}, {"batch", batch.toJson()}});
        ++sent;
    }
    // Reusing the head's last time means write() advances just the counter for the head's bad
    // batch, without moving its clock ahead.
    const std::int64_t now = lastStamp_[company_.head.id()].first;
    if (faults.textFrom || faults.toMismatch) {
        const ChangeBatch bad = write(company_.head, SyncScope::kiosk("b1"),
                                      {LocalWrite{"notes", "bad", ChangeOp::update, {{"body", QString("bad")}}}}, now);
        // Takes the batch out of the store again, so its numbers stay free for the next real write
        // and rows() does not show it.
        batches_[bad.scope()][bad.author()].pop_back();
        Json json = bad.toJson();
        // Changed after signing: "from" becomes text, or "to" ends one past the real end. textFrom
        // wins when both faults are set.
        if (faults.textFrom)
            json["from"] = std::to_string(bad.seqFrom());
        else
            json["to"] = bad.seqTo() + 1;
        send(connection, {{"t", "batch"}, {"batch", json}});
        ++sent;
    }
    if (faults.unknownAuthor) {
        const ChangeBatch ghostly = write(ghost_, SyncScope::kiosk("b1"),
                                          {LocalWrite{"notes", "ghost", ChangeOp::update, {{"body", QString("boo")}}}}, now);
        // Drops all the ghost's batches in this scope, so its numbering starts at 1 again next
        // time. The chains went out earlier without one for the ghost.
        batches_[ghostly.scope()].erase(ghostly.author());
        send(connection, {{"t", "batch"}, {"batch", ghostly.toJson()}});
        ++sent;
    }
    if (faults.behind) {
        Json behind = Json::array();
        for (const SyncScope &scope : offered)
            behind.push_back(stdText(scope.toString()));
        send(connection, {{"t", "behind"}, {"scopes", behind}});
    }
    // This is the number of batches meant to go out, so after a cutAfter cut it can exceed what
    // send() let through.
    last_.peerSent = sent;
    send(connection, {{"t", "done"}, {"sent", sent}});
}

} // namespace kuvra::testing
