/*
 * Carries out the client side of a WebSocket opening handshake on bytes alone, without touching a
 * socket. upgradeRequest writes a key into the request, takeUpgradeAnswer is called on the receive
 * buffer until it yields an answer, and checkUpgradeAnswer then judges that answer. The last step
 * needs the same key that went into the request. Bytes left in the buffer after the header block
 * belong to the frame parser.
 */
#include "websocket_handshake.h"

#include "errors.h"
#include "websocket_frame.h"

#include <QCryptographicHash>

namespace kuvra {
namespace {

constexpr QByteArrayView acceptSuffix = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// An upgrade answer is a few hundred bytes; anything far larger is not a WebSocket server.
constexpr qsizetype maxAnswerSize = 16 * 1024;

bool isToken(const QByteArray &name)
{
    if (name.isEmpty())
        return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // Controls, space, DEL, non-ASCII bytes and separators are refused, so a name such as "X:
        // a" cannot end early and start a value.
        if (c <= 0x20 || c >= 0x7F || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(ch))
            return false;
    }
    return true;
}

bool isFieldValue(const QByteArray &value)
{
    for (char ch : value) {
        // Where char is signed, a byte from 0x80 up would be negative and count as below 0x20; the
        // cast lets such bytes through.
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return false;
    }
    return true;
}

bool hasToken(const QByteArray &list, QByteArrayView token)
{
    // "keep-alive, Upgrade" splits into "keep-alive" and " Upgrade", and trimming lets the second
    // match "upgrade".
    for (const QByteArray &part : list.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QByteArray webSocketAccept(const QByteArray &key)
{
    return QCryptographicHash::hash(key + acceptSuffix.toByteArray(), QCryptographicHash::Sha1)
        .toBase64();
}

QByteArray upgradeRequest(const QUrl &url, const QByteArray &key, const HttpHeaders &headers)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += "?" + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // A colon in the host means an IPv6 address, which QUrl gives without the brackets that
    // separate it from the port.
    if (host.contains(':'))
        host = "[" + host + "]";
    if (url.port() != -1)
        host += ":" + QByteArray::number(url.port());

    QByteArray request = "GET " + target + " HTTP/1.1\r\n";
    request += "Host: " + host + "\r\n";
    request += "Upgrade: websocket\r\n";
    request += "Connection: Upgrade\r\n";
    request += "Sec-WebSocket-Key: " + key + "\r\n";
    request += "Sec-WebSocket-Version: 13\r\n";
    for (const auto &[name, value] : headers) {
        if (!isToken(name))
            throw ArgumentError("Not a header name", "headers", name.toStdString());
        if (!isFieldValue(value))
            throw ArgumentError("A header value holds a line break or control character",
                                "headers", name.toStdString());
        request += name + ": " + value + "\r\n";
    }
    request += "\r\n";
    return request;
}

std::optional<QByteArray> UpgradeAnswer::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

std::optional<UpgradeAnswer> takeUpgradeAnswer(QByteArray &buffer)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        // Without the blank line the buffer would keep growing, so this stops a peer that never
        // ends its headers.
        if (buffer.size() > maxAnswerSize)
            throw WebSocketError("The WebSocket upgrade answer is too long");
        return std::nullopt;
    }
    // The same limit for a block that came complete; frames behind it do not count, since end
    // measures the header block alone.
    if (end > maxAnswerSize)
        throw WebSocketError("The WebSocket upgrade answer is too long");
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // Removed before parsing, so a malformed answer is consumed too.
    buffer.remove(0, end + 4);

    UpgradeAnswer answer;
    const QByteArray statusLine = lines.front().trimmed();
    const QList<QByteArray> parts = statusLine.split(' ');
    bool ok = false;
    if (parts.size() >= 2 && parts[0].startsWith("HTTP/1.") && parts[1].size() == 3)
        answer.status = parts[1].toInt(&ok);
    if (!ok || answer.status < 100)
        throw WebSocketError("The WebSocket upgrade answer has no HTTP status");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The split is at '\n', so lines keep their '\r' except the last, whose line ending
        // left(end) cut off.
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // Catches both a missing colon (-1) and an empty name (0).
        if (colon <= 0)
            throw WebSocketError("The WebSocket upgrade answer has a malformed header",
                                 answer.status);
        answer.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return answer;
}

void checkUpgradeAnswer(const UpgradeAnswer &answer, const QByteArray &key)
{
    if (answer.status != 101) {
        throw WebSocketError("The WebSocket upgrade was refused with status "
                                 + std::to_string(answer.status),
                             answer.status);
    }
    const auto upgrade = answer.header("Upgrade");
    const auto connection = answer.header("Connection");
    if (!upgrade || upgrade->compare("websocket", Qt::CaseInsensitive) != 0 || !connection
        || !hasToken(*connection, "upgrade")) {
        throw WebSocketError("The server did not switch to the WebSocket protocol",
                             answer.status);
    }
    // A missing header is an empty optional, which compares unequal and is refused as well.
    if (answer.header("Sec-WebSocket-Accept") != webSocketAccept(key))
        throw WebSocketError("The server's Sec-WebSocket-Accept does not match", answer.status);
    if (answer.header("Sec-WebSocket-Extensions") || answer.header("Sec-WebSocket-Protocol"))
        throw WebSocketError("The server chose an extension or subprotocol that was not offered",
                             answer.status);
}

} // namespace kuvra
