/*
 * Downloads the Head's latest backup in chunks to a store's writer and makes it the kept copy only
 * once its size and SHA-256 match. keepLatestBackup lets one attempt run per store and shares its
 * result with later callers; fetchAndKeep decides whether a download is due, and download moves
 * the bytes. Two static maps hold the running attempts and the last failures. They have no lock,
 * so calls must come from one thread.
 */
#include "backup_copy.h"

#include "head_link/shell_link.h"
#include "sync/bytes.h"
#include "sync/errors.h"
#include "sync/json_read.h"
#include "sync/shared_result.h"

#include <QCryptographicHash>

#include <algorithm>
#include <map>
#include <string>

namespace kuvra {

using Json = nlohmann::json;

namespace {

// Compared with a strict less-than: a copy made at 08:00 is due again at exactly 08:00 the next
// day.
constexpr std::int64_t dayMs = 86'400'000;

FormatError damaged()
{
    return FormatError("The backup arrived damaged");
}

QDateTime timeFrom(const std::string &text)
{
    // A text without an offset is read as local time, so both callers convert the result to UTC
    // before it enters a record.
    const QDateTime time = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
    if (!time.isValid())
        throw FormatError("Not an ISO-8601 time: " + text);
    return time;
}

// When a download into each store last failed. Keyed by the store itself, so a store made later
// at the same address starts afresh.
std::map<std::weak_ptr<BackupCopyStore>, std::int64_t, std::owner_less<>> &failedDownloads()
{
    static std::map<std::weak_ptr<BackupCopyStore>, std::int64_t, std::owner_less<>> failed;
    return failed;
}

// Reads the backup chunk by chunk into the writer, hashing on the way; throws when the Head sends
// more or less than it announced or bytes that do not hash to its digest.
QCoro::Task<void> download(std::shared_ptr<ShellLink> link, BackupCopyWriter *writer, QString name,
                           std::int64_t size, QString sha256)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::int64_t received = 0;
    // With a size of 250 and chunks of 100 the offsets asked for are 0, 100 and 200. A size of 0
    // asks for nothing.
    while (received < size) {
        auto chunkAsked =
            link->call(QStringLiteral("backup.read"), Json{{"name", name.toStdString()}, {"offset", received}});
        Json chunk = co_await chunkAsked;
        json::requireObject(chunk, "backup.read answer");
        QByteArray data = bytes::fromBase64(json::requireString(chunk, "data"));
        // Frees the base64 text before the append is awaited, so that only the decoded bytes stay
        // in memory.
        chunk = Json();
        // Without this an empty answer would make the loop ask for the same offset forever; the
        // size check after the loop rejects the short result.
        if (data.isEmpty())
            break;
        // More than announced is damaged already: nothing past the size is asked for or kept.
        if (data.size() > size - received)
            throw damaged();
        received += data.size();
        hash.addData(data);
        auto appending = writer->append(std::move(data));
        co_await appending;
    }
    const QString digest = QString::fromLatin1(hash.result().toHex());
    if (received != size || digest != sha256)
        throw damaged();
}

QCoro::Task<bool> fetchAndKeep(std::shared_ptr<ShellLink> link, std::shared_ptr<BackupCopyStore> store,
                               KuvraConfig::Unmetered unmetered, Clock *clock)
{
    auto reading = store->kept();
    const std::optional<KeptBackup> kept = co_await reading;
    // Age counts from when the backup was made, not fetched. One made 30 hours ago and fetched a
    // minute ago is due already, and the digest comparison below stops a second download.
    if (kept && clock->nowMs() - kept->made.toMSecsSinceEpoch() < dayMs)
        co_return false;
    // A download that failed is not tried again for a day, whatever the Head announces since.
    if (const auto failed = failedDownloads().find(store); failed != failedDownloads().end()) {
        if (clock->nowMs() - failed->second < dayMs)
            co_return false;
        failedDownloads().erase(failed);
    }
    auto testing = unmetered();
    if (!co_await testing)
        co_return false;

    // A failure here, or in reading name or sha256, happens outside the try block and so starts no
    // day-long pause.
    auto asking = link->call(QStringLiteral("backup.latest"));
    const Json latest = co_await asking;
    json::requireObject(latest, "backup.latest answer");
    const QString name = QString::fromStdString(json::requireString(latest, "name"));
    const QString sha256 = QString::fromStdString(json::requireString(latest, "sha256"));
    if (kept && kept->sha256 == sha256)
        co_return false;

    std::unique_ptr<BackupCopyWriter> writer;
    try {
        const std::int64_t size = json::requireInt(latest, "size");
        const QDateTime made = timeFrom(json::requireString(latest, "at"));
        // Refused before anything is fetched: such a name would write outside the copy's folder.
        if (!isPlainFileName(name) || size < 0)
            throw damaged();
        if (size > maxBackupBytes)
            throw FormatError("The backup is too large to keep a copy of: " + std::to_string(size)
                              + " bytes, at most " + std::to_string(maxBackupBytes));
        auto opening = store->write(name);
        writer = co_await opening;
        auto downloading = download(link, writer.get(), name, size, sha256);
        co_await downloading;
        auto finishing = writer->finish(KeptBackup{name, made.toUTC(), size, sha256});
        co_await finishing;
        writer.reset();
    } catch (...) {
        // co_await is not permitted in a handler, so the clean-up has to be this synchronous call.
        // The writer is null when the size, time or name was refused.
        if (writer)
            writer->discard();
        failedDownloads()[store] = clock->nowMs();
        throw;
    }
    // Outside the try block: if this call fails the copy is already kept and no failed download is
    // recorded, though the caller still gets the error.
    auto telling = link->call(QStringLiteral("backup.kept"),
                              Json{{"name", name.toStdString()}, {"sha256", sha256.toStdString()}});
    co_await telling;
    co_return true;
}

// The attempt running for each store; a second one waits for it instead of writing beside it.
std::map<const BackupCopyStore *, SharedResult<bool>> &runningAttempts()
{
    static std::map<const BackupCopyStore *, SharedResult<bool>> running;
    return running;
}

} // namespace

nlohmann::ordered_json KeptBackup::toJson() const
{
    return {
        {"name", name.toStdString()},
        {"made", made.toUTC().toString(Qt::ISODateWithMs).toStdString()},
        {"size", size},
        {"sha256", sha256.toStdString()},
    };
}

KeptBackup KeptBackup::fromJson(const Json &json)
{
    json::requireObject(json, "kept backup");
    return {
        QString::fromStdString(json::requireString(json, "name")),
        timeFrom(json::requireString(json, "made")).toUTC(),
        json::requireInt(json, "size"),
        QString::fromStdString(json::requireString(json, "sha256")),
    };
}

// Does not compare the bytes with the record, so the caller must pass a size and digest that
// belong to them.
QCoro::Task<void> BackupCopyStore::keep(KeptBackup record, QByteArray bytes)
{
    auto opening = write(record.name);
    std::unique_ptr<BackupCopyWriter> writer = co_await opening;
    try {
        auto appending = writer->append(std::move(bytes));
        co_await appending;
        auto finishing = writer->finish(std::move(record));
        co_await finishing;
    } catch (...) {
        writer->discard();
        throw;
    }
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QCoro::Task<bool> keepLatestBackup(std::shared_ptr<ShellLink> link, std::shared_ptr<BackupCopyStore> store,
                                   KuvraConfig::Unmetered unmetered, Clock &clock)
{
    auto &running = runningAttempts();
    const BackupCopyStore *key = store.get();
    if (const auto found = running.find(key); found != running.end()) {
        // The entry may be erased during the wait, so the iterator is not used after this.
        auto waiting = found->second.wait();
        co_return co_await waiting;
    }
    SharedResult<bool> attempt;
    // No suspension lies between the lookup and this line, so two callers cannot both find the
    // slot empty.
    running.emplace(key, attempt);
    try {
        auto fetching = fetchAndKeep(std::move(link), std::move(store), std::move(unmetered), &clock);
        const bool kept = co_await fetching;
        // Erased before the result is set, so that a waiter asking again at once starts a new
        // attempt instead of joining the finished one.
        runningAttempts().erase(key);
        attempt.setValue(kept);
        co_return kept;
    } catch (...) {
        runningAttempts().erase(key);
        attempt.setError(std::current_exception());
        throw;
    }
}

} // namespace kuvra
