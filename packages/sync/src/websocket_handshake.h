#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <optional>

namespace kuvra {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The Sec-WebSocket-Accept value a server must answer to key.
QByteArray webSocketAccept(const QByteArray &key);

// The HTTP request that asks to upgrade to a WebSocket at url. ArgumentError for a header name
// or value that could break out of its line.
QByteArray upgradeRequest(const QUrl &url, const QByteArray &key, const HttpHeaders &headers);

struct UpgradeAnswer {
    int status = 0;
    HttpHeaders headers;

    // The first value of a header, by case-insensitive name.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// Takes the answer's status line and headers from the front of buffer, leaving any bytes that
// follow them (the first WebSocket frames may come in the same read). Nothing while the header
// block is incomplete; WebSocketError for a malformed or oversized one.
std::optional<UpgradeAnswer> takeUpgradeAnswer(QByteArray &buffer);

// WebSocketError, carrying the status, unless the answer accepts the upgrade for key.
void checkUpgradeAnswer(const UpgradeAnswer &answer, const QByteArray &key);

} // namespace kuvra
