#include "backup_copy.h"

#include "head_link/shell_link.h"
#include "sync/bytes.h"
#include "sync/errors.h"
#include "sync/json_read.h"
#include "sync/shared_result.h"

#include <QCryptographicHash>

#include <algorithm>
#include <map>

namespace kuvra {

using Json = nlohmann::json;

namespace {

constexpr std::int64_t dayMs = 86'400'000;
constexpr std::int64_t reserveLimit = 256 * 1024 * 1024;

FormatError damaged()
{
    return FormatError("The backup arrived damaged");
}

QDateTime timeFrom(const std::string &text)
{
    const QDateTime time = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
    if (!time.isValid())
        throw FormatError("Not an ISO-8601 time: " + text);
    return time;
}

QCoro::Task<bool> fetchAndKeep(std::shared_ptr<ShellLink> link, std::shared_ptr<BackupCopyStore> store,
                               KuvraConfig::Unmetered unmetered, Clock *clock)
{
    auto reading = store->kept();
    const std::optional<KeptBackup> kept = co_await reading;
    if (kept && clock->nowMs() - kept->made.toMSecsSinceEpoch() < dayMs)
        co_return false;
    auto testing = unmetered();
    if (!co_await testing)
        co_return false;

    auto asking = link->call(QStringLiteral("backup.latest"));
    const Json latest = co_await asking;
    json::requireObject(latest, "backup.latest answer");
    const QString name = QString::fromStdString(json::requireString(latest, "name"));
    const QString sha256 = QString::fromStdString(json::requireString(latest, "sha256"));
    if (kept && kept->sha256 == sha256)
        co_return false;
    const std::int64_t size = json::requireInt(latest, "size");
    const QDateTime made = timeFrom(json::requireString(latest, "at"));
    // Refused before anything is fetched: such a name would write outside the copy's folder.
    if (!isPlainFileName(name) || size < 0)
        throw damaged();

    QByteArray buffer;
    // Room for the whole backup at once spares a copy on every growth; what the Head announces
    // is reserved only up to a bound, and the buffer grows past it as data really arrives.
    buffer.reserve(qsizetype(std::min<std::int64_t>(size, reserveLimit)));
    while (buffer.size() < size) {
        auto chunkAsked = link->call(QStringLiteral("backup.read"),
                                     Json{{"name", name.toStdString()}, {"offset", std::int64_t(buffer.size())}});
        const Json chunk = co_await chunkAsked;
        json::requireObject(chunk, "backup.read answer");
        const QByteArray data = bytes::fromBase64(json::requireString(chunk, "data"));
        if (data.isEmpty())
            break;
        buffer.append(data);
    }
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(buffer, QCryptographicHash::Sha256).toHex());
    if (buffer.size() != size || digest != sha256)
        throw damaged();

    const KeptBackup record{name, made.toUTC(), size, sha256};
    auto keeping = store->keep(record, std::move(buffer));
    co_await keeping;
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
        auto waiting = found->second.wait();
        co_return co_await waiting;
    }
    SharedResult<bool> attempt;
    running.emplace(key, attempt);
    try {
        auto fetching = fetchAndKeep(std::move(link), std::move(store), std::move(unmetered), &clock);
        const bool kept = co_await fetching;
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
