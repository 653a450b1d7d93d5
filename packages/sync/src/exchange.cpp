#include "exchange.h"

#include "access_policy.h"
#include "canonical_json.h"
#include "certificate.h"
#include "change.h"
#include "errors.h"
#include "frame_reader.h"
#include "json_read.h"
#include "replica.h"
#include "session.h"
#include "snapshot.h"
#include "version_vector.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

namespace kuvra {
namespace {

using Json = nlohmann::json;

std::string stdText(const QString &value) { return value.toStdString(); }

// Batches read from the store at once while answering.
constexpr std::size_t batchesPerRead = 100;

// One exchange's working state: what it has taken so far and the snapshot being assembled.
class Exchange {
public:
    Exchange(SecureSession &session, CertificateDirectory &directory, Replica &replica, const ExchangeOptions &options)
        : result(options.progress ? *options.progress : own_), session_(session), directory_(directory),
          replica_(replica), byteLimit_(options.snapshotByteLimit)
    {
        result = SyncResult();
    }

    QCoro::Task<void> open();
    // Handles one message other than a batch, of frameBytes bytes; true once the peer has said "done".
    QCoro::Task<bool> handle(const Json &message, std::size_t frameBytes);
    // Takes "batch" messages that arrived together as one run of the replica.
    QCoro::Task<void> takeBatches(const std::vector<Json> &messages);

    SyncResult &result; // the caller's progress record, or own_

    // Gives the event loop a turn once this exchange has held it for exchangeTurn: frames that
    // arrived together are read without waiting, and what is sent goes out without waiting, so a
    // long exchange would otherwise keep the screens from answering until its end.
    QCoro::Task<void> turnWhenHeld();

private:
    QCoro::Task<void> send(const Json &message);
    void takeCertificates(const Json &message);
    QCoro::Task<void> install();
    QCoro::Task<void> answer(const Json &message);
    void refuse(Json body, std::string kind, std::string reason);
    // Ends the snapshot being assembled without installing it, as a malformed one.
    void dropSnapshot(const std::string &reason);
    // The replica's scopes that the peer may read, in the replica's order.
    bool peerMayRead(const SyncScope &scope) const;

    SyncResult own_;
    std::chrono::steady_clock::time_point heldSince_ = std::chrono::steady_clock::now();
    SecureSession &session_;
    CertificateDirectory &directory_;
    Replica &replica_;
    const std::size_t byteLimit_;
    std::optional<Json> pendingHeader_;
    std::int64_t pendingCount_ = 0;
    std::size_t pendingBytes_ = 0; // of the "rows" frames taken into rowBuffer_
    // The pending snapshot's rows, read and hashed frame by frame.
    SnapshotAssembly rowBuffer_;
};

QCoro::Task<void> Exchange::turnWhenHeld()
{
    if (std::chrono::steady_clock::now() - heldSince_ < exchangeTurn)
        co_return;
    auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
    heldSince_ = std::chrono::steady_clock::now();
}

bool Exchange::peerMayRead(const SyncScope &scope) const
{
    return replica_.scopes().contains(scope) && mayRead(session_.peer(), scope);
}

QCoro::Task<void> Exchange::send(const Json &message)
{
    auto sending = session_.send(canonicalJsonBytes(message));
    try {
        co_await std::move(sending);
    } catch (const StateError &) {
        // The channel went while this side was still sending: the peer hung up early, as when it
        // goes while this side reads.
        throw SessionRejected("The peer closed the session before done");
    }
}

QCoro::Task<void> Exchange::open()
{
    auto opening = send(purposeRecord(SessionPurpose::sync));
    co_await std::move(opening);

    Json scopes = Json::array();
    Json snaps = Json::object();
    for (const SyncScope &scope : replica_.scopes()) {
        if (!mayRead(session_.peer(), scope))
            continue;
        scopes.push_back(stdText(scope.toString()));
        if (const auto held = replica_.store().snapshot(scope))
            snaps[stdText(scope.toString())] = held->snapshot.mark().toJson();
    }
    const Json state = {
        {"t", "state"}, {"v", 1}, {"scopes", scopes}, {"vv", replica_.store().versionVector().toJson()}, {"snaps", snaps}};
    auto announcing = send(state);
    co_await std::move(announcing);
}

void Exchange::refuse(Json body, std::string kind, std::string reason)
{
    result.problems.push_back(reason);
    result.refusals.push_back(SyncRefusal{std::move(body), std::move(kind), std::move(reason)});
}

void Exchange::dropSnapshot(const std::string &reason)
{
    Json header = *std::exchange(pendingHeader_, std::nullopt);
    rowBuffer_ = SnapshotAssembly();
    pendingBytes_ = 0;
    refuse(std::move(header), "snapshot", "malformed snapshot: " + reason);
}

QCoro::Task<bool> Exchange::handle(const Json &message, std::size_t frameBytes)
{
    json::requireObject(message, "message");
    const std::string type = json::requireString(message, "t");
    if (type == "state") {
        auto answering = answer(message);
        co_await std::move(answering);
    } else if (type == "certs") {
        takeCertificates(message);
    } else if (type == "snapshot") {
        const Json &header = json::requireObjectField(message, "header");
        const std::int64_t count = json::requireInt(header, "count");
        pendingHeader_ = header;
        pendingCount_ = count;
        pendingBytes_ = 0;
        rowBuffer_ = SnapshotAssembly();
        if (count < 0 || count > maxSnapshotRows) {
            dropSnapshot("A snapshot's count of " + std::to_string(count) + " is outside 0 to "
                         + std::to_string(maxSnapshotRows));
        } else if (count == 0) {
            auto installing = install();
            co_await std::move(installing);
        }
    } else if (type == "rows") {
        if (pendingHeader_) {
            const Json &rows = json::requireArrayField(message, "rows");
            if (rows.size() > rowsPerFrame) {
                dropSnapshot("A rows frame of " + std::to_string(rows.size()) + " rows is more than "
                             + std::to_string(rowsPerFrame));
            } else if (frameBytes > byteLimit_ - pendingBytes_) {
                dropSnapshot("A snapshot's rows take more than " + std::to_string(byteLimit_) + " bytes");
            } else {
                pendingBytes_ += frameBytes;
                result.snapshotBytesPeak = std::max(result.snapshotBytesPeak, pendingBytes_);
                rowBuffer_.add(rows);
                if (std::int64_t(rowBuffer_.received()) >= pendingCount_) {
                    auto installing = install();
                    co_await std::move(installing);
                }
            }
        }
    } else if (type == "behind") {
        for (const Json &scope : json::requireArrayField(message, "scopes")) {
            if (!scope.is_string())
                throw TypeError("\"scopes\" holds a " + json::kindName(scope) + ", not a string");
            result.problems.push_back(scope.get<std::string>() + ": behind a snapshot the head has yet to back up");
        }
    }
    co_return type == "done";
}

// A chain that does not verify is skipped; one that does not even parse is a broken message.
void Exchange::takeCertificates(const Json &message)
{
    for (const Json &chainJson : json::requireArrayField(message, "chains")) {
        if (!chainJson.is_array())
            throw TypeError("A chain is a " + json::kindName(chainJson) + ", not a list");
        CertificateChain chain;
        for (const Json &certificate : chainJson)
            chain.push_back(DeviceCertificate::fromJson(certificate));
        try {
            directory_.add(chain);
        } catch (const CertificateRejected &rejected) {
            refuse({{"chain", chainJson}}, "certificate", "certificate: " + rejected.message());
        }
    }
}

QCoro::Task<void> Exchange::takeBatches(const std::vector<Json> &messages)
{
    // Each message's body and what became of reading it: a batch to receive, or the reason it is
    // malformed. Outcomes are recorded in the order the messages came.
    struct Read {
        const Json *body;
        std::optional<std::size_t> batch;
        std::string malformed;
    };
    std::vector<Read> reads;
    std::vector<ChangeBatch> batches;
    // A message that breaks the protocol ends the exchange, but only once the batches before it
    // are taken, as they would have been had they come one at a time.
    std::exception_ptr broken;
    for (const Json &message : messages) {
        try {
            const Json &body = json::requireObjectField(message, "batch");
            try {
                batches.push_back(ChangeBatch::fromJson(body));
                reads.push_back(Read{&body, batches.size() - 1, {}});
            } catch (const FormatError &error) {
                reads.push_back(Read{&body, std::nullopt, error.message()});
            } catch (const ArgumentError &error) {
                reads.push_back(Read{&body, std::nullopt, error.message()});
            }
        } catch (...) {
            broken = std::current_exception();
            break;
        }
    }
    std::vector<Replica::Received> received;
    if (!batches.empty()) {
        auto receiving = replica_.receiveAll(batches);
        received = co_await std::move(receiving);
    }
    for (const Read &read : reads) {
        const Json &body = *read.body;
        if (!read.batch) {
            refuse(body, "batch", "malformed batch: " + read.malformed);
            continue;
        }
        const Replica::Received &outcome = received[*read.batch];
        try {
            if (outcome.refusal)
                std::rethrow_exception(outcome.refusal);
        } catch (const BatchRejected &rejected) {
            refuse(body, "batch", rejected.message());
        } catch (const AppTooOld &tooOld) {
            refuse(body, "batch", "needs app " + tooOld.minApp());
        } catch (const FormatError &error) {
            refuse(body, "batch", "malformed batch: " + error.message());
        } catch (const ArgumentError &error) {
            refuse(body, "batch", "malformed batch: " + error.message());
        }
        if (outcome.result == ReceiveResult::applied) {
            ++result.applied;
            for (const Change &change : batches[*read.batch].changes())
                result.touched.insert(change.table());
        } else if (outcome.result == ReceiveResult::duplicate) {
            ++result.duplicates;
        }
    }
    if (broken)
        std::rethrow_exception(broken);
}

QCoro::Task<void> Exchange::install()
{
    const Json header = *std::exchange(pendingHeader_, std::nullopt);
    SnapshotAssembly rows = std::exchange(rowBuffer_, SnapshotAssembly());
    pendingBytes_ = 0;
    std::optional<Snapshot> snapshot;
    try {
        snapshot.emplace(std::move(rows).finish(header));
    } catch (const FormatError &error) {
        refuse(header, "snapshot", "malformed snapshot: " + error.message());
    } catch (const ArgumentError &error) {
        refuse(header, "snapshot", "malformed snapshot: " + error.message());
    }
    if (!snapshot)
        co_return;
    std::set<QString> tables;
    for (const auto &[key, row] : snapshot->rows())
        tables.insert(key.table);
    std::optional<SnapshotResult> installed;
    try {
        // Handed over rather than copied: it may hold a hundred thousand rows.
        auto installing = replica_.installSnapshot(std::move(*snapshot));
        installed = co_await std::move(installing);
    } catch (const BatchRejected &rejected) {
        refuse(header, "snapshot", "snapshot: " + rejected.message());
    } catch (const AppTooOld &tooOld) {
        refuse(header, "snapshot", "needs app " + tooOld.minApp());
    }
    if (installed == SnapshotResult::installed || installed == SnapshotResult::merged) {
        ++result.installed;
        result.touched.insert(tables.begin(), tables.end());
    }
}

QCoro::Task<void> Exchange::answer(const Json &message)
{
    std::vector<SyncScope> scopes;
    for (const Json &scopeText : json::requireArrayField(message, "scopes")) {
        if (!scopeText.is_string())
            throw TypeError("\"scopes\" holds a " + json::kindName(scopeText) + ", not a string");
        const auto scope = SyncScope::tryParse(QString::fromStdString(scopeText.get<std::string>()));
        if (scope && peerMayRead(*scope))
            scopes.push_back(*scope);
    }
    VersionVector vector = VersionVector::fromJson(json::requireField(message, "vv"));
    std::map<SyncScope, SnapshotMark> marks;
    const auto snaps = message.find("snaps");
    if (snaps != message.end() && !snaps->is_null()) {
        json::requireObject(*snaps, "snaps");
        for (const auto &[key, mark] : snaps->items()) {
            if (const auto scope = SyncScope::tryParse(QString::fromStdString(key)))
                marks.insert_or_assign(*scope, SnapshotMark::fromJson(mark));
        }
    }

    auto offering = replica_.offerFor(std::move(vector), std::move(scopes), std::move(marks));
    const Replica::Offer offer = co_await std::move(offering);

    std::vector<QString> vouched;
    const auto vouch = [&](const QString &device) {
        if (std::find(vouched.begin(), vouched.end(), device) == vouched.end())
            vouched.push_back(device);
    };
    for (const Replica::BatchRange &range : offer.batches)
        vouch(range.author);
    for (const Snapshot &snapshot : offer.snapshots)
        vouch(snapshot.signer());
    for (const DeviceCertificate &certificate : session_.peerChain())
        vouch(certificate.device);
    Json chains = Json::array();
    for (const QString &device : vouched) {
        if (const auto chain = directory_.knownChainOf(device)) {
            Json chainJson = Json::array();
            for (const DeviceCertificate &certificate : *chain)
                chainJson.push_back(certificate.toJson());
            chains.push_back(std::move(chainJson));
        }
    }
    auto sendingCerts = send({{"t", "certs"}, {"chains", std::move(chains)}});
    co_await std::move(sendingCerts);

    for (const Snapshot &snapshot : offer.snapshots) {
        auto sendingHeader = send({{"t", "snapshot"}, {"header", snapshot.headerJson()}});
        co_await std::move(sendingHeader);
        // Each frame's rows are written as it goes out, never the whole list at once.
        auto row = snapshot.rows().begin();
        while (row != snapshot.rows().end()) {
            Json frameRows = Json::array();
            for (; row != snapshot.rows().end() && frameRows.size() < rowsPerFrame; ++row)
                frameRows.push_back(Snapshot::rowJson(row->first, row->second));
            auto sendingRows = send({{"t", "rows"}, {"rows", std::move(frameRows)}});
            co_await std::move(sendingRows);
            auto turning = turnWhenHeld();
            co_await std::move(turning);
        }
    }
    int sent = 0;
    for (Replica::BatchRange range : offer.batches) {
        // A page at a time: each read is a step of the replica, with turns for the loop between.
        while (range.after < range.upTo) {
            auto reading = replica_.offeredBatches(range, batchesPerRead);
            const std::vector<ChangeBatch> page = co_await std::move(reading);
            if (page.empty())
                break;
            for (const ChangeBatch &batch : page) {
                auto sendingBatch = send({{"t", "batch"}, {"batch", batch.toJson()}});
                co_await std::move(sendingBatch);
                ++sent;
                auto turning = turnWhenHeld();
                co_await std::move(turning);
            }
            range.after = page.back().seqTo();
        }
    }
    if (!offer.behind.empty()) {
        Json behind = Json::array();
        for (const SyncScope &scope : offer.behind)
            behind.push_back(stdText(scope.toString()));
        auto sendingBehind = send({{"t", "behind"}, {"scopes", std::move(behind)}});
        co_await std::move(sendingBehind);
    }
    auto sendingDone = send({{"t", "done"}, {"sent", sent}});
    co_await std::move(sendingDone);
    result.sent += sent;
}

bool isBatch(const Json &message)
{
    if (!message.is_object())
        return false;
    const auto type = message.find("t");
    return type != message.end() && type->is_string() && type->get_ref<const std::string &>() == "batch";
}

// The changes a "batch" message says it carries; checked properly when the batch is read.
std::size_t changesIn(const Json &message)
{
    const auto batch = message.find("batch");
    if (batch == message.end() || !batch->is_object())
        return 0;
    const auto changes = batch->find("changes");
    return changes != batch->end() && changes->is_array() ? changes->size() : 0;
}

// The size of the next run, from the changes the last one took and how long it took them.
std::size_t nextRunChanges(std::size_t changes, std::chrono::steady_clock::duration took)
{
    const double perChange = std::chrono::duration<double>(took).count() / double(std::max<std::size_t>(changes, 1));
    const double fits = perChange > 0 ? std::chrono::duration<double>(runBudget).count() / perChange : double(maxRunChanges);
    return std::size_t(std::clamp(fits, double(minRunChanges), double(maxRunChanges)));
}

QCoro::Task<void> closeQuietly(SecureSession &session)
{
    try {
        auto closing = session.close();
        co_await std::move(closing);
    } catch (const std::exception &) {
        // The exchange's own outcome is what the caller needs; the channel is gone either way.
    }
}

} // namespace

QCoro::Task<SyncResult> exchange(SecureSession &session, CertificateDirectory &directory, Replica &replica,
                                 ExchangeOptions options)
{
    Exchange run(session, directory, replica, options);
    Clock &clock = *options.clock;
    FrameReader reader(session.incoming(), clock);
    // A peer that keeps sending within the idle limit would otherwise keep the exchange open for ever.
    const std::int64_t deadlineMs = clock.nowMs() + std::chrono::milliseconds(exchangeDeadline).count();
    const auto pastDeadline = [] {
        return SessionRejected("Sync took longer than " + std::to_string(exchangeDeadline.count()) + " minutes");
    };
    std::exception_ptr failure;
    try {
        auto opening = run.open();
        co_await std::move(opening);
        // A frame taken from the reader to end a run of batches, handled next.
        std::optional<QByteArray> carried;
        std::size_t runChanges = firstRunChanges;
        while (true) {
            // Checked on every round: a peer that keeps frames queued must not outlast the deadline.
            const std::int64_t leftMs = deadlineMs - clock.nowMs();
            if (leftMs <= 0)
                throw pastDeadline();
            QByteArray frame;
            if (carried) {
                frame = *std::exchange(carried, std::nullopt);
            } else if (std::optional<QByteArray> queued = reader.takeQueued()) {
                ++run.result.framesRead;
                frame = std::move(*queued);
            } else {
                auto next = reader.next(
                    std::min<std::chrono::milliseconds>(exchangeIdleLimit, std::chrono::milliseconds(leftMs)));
                FrameReader::Read read = co_await std::move(next);
                if (read.outcome == FrameReader::Outcome::TimedOut) {
                    if (clock.nowMs() >= deadlineMs)
                        throw pastDeadline();
                    throw SessionRejected("Sync timeout");
                }
                if (read.outcome == FrameReader::Outcome::Ended)
                    throw SessionRejected("The peer closed the session before done");
                ++run.result.framesRead;
                frame = std::move(read.frame);
            }
            Json message = json::parse(frame);
            if (isBatch(message)) {
                // The batch frames already here go as one run, up to a run's worth of changes. A
                // frame that is not a batch, or not even JSON, waits for the next round.
                std::vector<Json> batches;
                std::size_t changes = changesIn(message);
                batches.push_back(std::move(message));
                while (changes < runChanges) {
                    std::optional<QByteArray> queued = reader.takeQueued();
                    if (!queued)
                        break;
                    ++run.result.framesRead;
                    std::optional<Json> following;
                    try {
                        following = json::parse(*queued);
                    } catch (const std::exception &) {
                    }
                    if (!following || !isBatch(*following) || changes + changesIn(*following) > runChanges) {
                        carried = std::move(*queued);
                        break;
                    }
                    changes += changesIn(*following);
                    batches.push_back(std::move(*following));
                }
                const auto runStart = std::chrono::steady_clock::now();
                auto taking = run.takeBatches(batches);
                co_await std::move(taking);
                runChanges = nextRunChanges(changes, std::chrono::steady_clock::now() - runStart);
            } else {
                auto handling = run.handle(message, std::size_t(frame.size()));
                if (co_await std::move(handling))
                    break;
            }
            auto turning = run.turnWhenHeld();
            co_await std::move(turning);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    reader.stop();
    auto closing = closeQuietly(session);
    co_await std::move(closing);
    if (failure)
        std::rethrow_exception(failure);
    co_return SyncResult(run.result);
}

} // namespace kuvra
