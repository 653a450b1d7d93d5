#pragma once

#include "head/test_head.h"

#include "sync/bytes.h"

#include <nlohmann/json.hpp>
#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kuvra::testing {

// The Head's side of backup copies: "backup.latest" announces one backup, "backup.read" serves
// it in chunks from the offset asked, "backup.kept" is acknowledged. Fault switches make it
// announce another size or digest, cut the backup short, or never run out of data. Everything
// it answered stays in received, in order.
class HeadBackups {
public:
    QByteArray bytes;
    std::string name = "head.kbk";
    std::string at = "2026-01-01T03:00:00Z";
    int chunkSize = 1000;

    // Announced in place of the backup's own size and digest.
    std::optional<std::int64_t> announcedSize;
    std::optional<std::string> announcedSha256;
    // From this offset on, "backup.read" answers an empty chunk.
    std::optional<std::int64_t> emptyFrom;
    // "backup.read" answers a full chunk at every offset, past the end of the backup and past
    // what was announced, until this many chunks were served (then an empty one).
    std::optional<int> endlessChunks;
    // Told of each "backup.read" before it is answered.
    std::function<void(std::int64_t offset)> onRead;

    std::vector<ReceivedCall> received;

    static std::string digestOf(const QByteArray &data)
    {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
    }

    nlohmann::json latest() const
    {
        return {{"name", name},
                {"sha256", announcedSha256.value_or(digestOf(bytes))},
                {"size", announcedSize.value_or(std::int64_t(bytes.size()))},
                {"at", at}};
    }

    // The answer to call, or nothing when it is not one of these calls.
    std::optional<CallAnswer> answer(const ReceivedCall &call)
    {
        if (call.name != "backup.latest" && call.name != "backup.read" && call.name != "backup.kept")
            return std::nullopt;
        received.push_back(call);
        if (call.name == "backup.latest")
            return CallAnswer::withResult(latest());
        if (call.name == "backup.kept")
            return CallAnswer::withResult(nlohmann::json::object());
        const std::int64_t offset = call.arguments.at("offset").get<std::int64_t>();
        if (onRead)
            onRead(offset);
        QByteArray chunk;
        if (endlessChunks) {
            if (count("backup.read") <= std::size_t(*endlessChunks))
                chunk = QByteArray(chunkSize, 'k');
        } else if (!emptyFrom || offset < *emptyFrom) {
            chunk = bytes.mid(offset, chunkSize);
        }
        return CallAnswer::withResult({{"data", bytes::toStdString(bytes::toBase64(chunk))}});
    }

    std::size_t count(const QString &callName) const
    {
        std::size_t n = 0;
        for (const ReceivedCall &call : received)
            n += call.name == callName ? 1 : 0;
        return n;
    }
};

} // namespace kuvra::testing
