/*
 * Runs a scripted WebSocket relay over TLS inside the test process. An accepted socket becomes a
 * connection that parses the HTTP upgrade, registers as a waiting Head or looks one up as a
 * device, and then passes binary messages to its partner. The relay holds what the connections
 * share: scripts, waiting Heads and visit records. Relay and clients run on the event loop, so the
 * wait methods spin it. Connections stay in the relay's list until it is destroyed, which keeps
 * the raw partner and waiting pointers valid.
 */
#include "relay/test_relay.h"

#include "relay/test_certificates.h"
#include "support/run_task.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSslSocket>
#include <QtEndian>

#include <stdexcept>

namespace kuvra::testing {

// One TLS connection to the relay, from a device or from a Head, with the server side of the
// WebSocket protocol.
class RelayConnection {
public:
    RelayConnection(TestRelay &relay, qintptr descriptor) : relay_(relay)
    {
        socket_ = new QSslSocket;
        socket_->setSslConfiguration(TestCertificates::get().serverConfiguration());
        // The handlers are connected before the descriptor is set, so that no early bytes or
        // disconnect are missed.
        QObject::connect(socket_, &QIODevice::readyRead, socket_, [this] { readAvailable(); });
        QObject::connect(socket_, &QAbstractSocket::disconnected, socket_, [this] { ended(); });
        socket_->setSocketDescriptor(descriptor);
        socket_->startServerEncryption();
    }

    ~RelayConnection()
    {
        // Signals are cut before the abort; otherwise abort would call ended on an object being
        // destroyed.
        socket_->disconnect();
        socket_->abort();
        socket_->deleteLater();
    }

    bool isHead() const { return head_; }

    void pairWith(RelayConnection *partner)
    {
        partner_ = partner;
        sendFrame(0x1, "paired");
    }

    void sendText(const QByteArray &text) { sendFrame(0x1, text); }

    // A binary message from the partner, toward this end.
    void deliver(const QByteArray &message)
    {
        if (head_) {
            sendFrame(0x2, message);
            return;
        }
        const RelayScript &script = relay_.scriptFor(point_);
        // Counts the messages toward this device from 0. With faultIndex 1 and messages A, B, C,
        // Drop gives A, C; Duplicate gives A, B, B, C; and Replay gives A, B, C, B. A Replay with
        // no following message shows nothing.
        const int index = delivered_++;
        if (script.fault == RelayScript::Fault::None || index != script.faultIndex) {
            sendFrame(0x2, message);
            if (script.fault == RelayScript::Fault::Replay && index == script.faultIndex + 1)
                sendFrame(0x2, replayed_);
            return;
        }
        switch (script.fault) {
        case RelayScript::Fault::Drop:
            break;
        case RelayScript::Fault::Duplicate:
            sendFrame(0x2, message);
            sendFrame(0x2, message);
            break;
        case RelayScript::Fault::Replay:
            replayed_ = message;
            sendFrame(0x2, message);
            break;
        case RelayScript::Fault::None:
            break;
        }
    }

    void closeWith(int code)
    {
        if (closed_)
            return;
        QByteArray payload(2, '\0');
        qToBigEndian<quint16>(quint16(code), payload.data());
        // The close frame goes out before closed_ is set, because sendFrame drops whatever comes
        // after. disconnectFromHost still writes what is pending.
        sendFrame(0x8, payload);
        closed_ = true;
        socket_->disconnectFromHost();
    }

    void partnerGone()
    {
        // Cleared first, so that the end of this socket does not call back into the partner that
        // has just gone.
        partner_ = nullptr;
        closeWith(1000);
    }

private:
    void readAvailable()
    {
        buffer_.append(socket_->readAll());
        if (!upgraded_) {
            // The request may come in pieces, so nothing is parsed before the blank line. Bytes
            // after it stay in the buffer and are read as WebSocket frames.
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer_.left(end);
            buffer_.remove(0, end + 4);
            upgrade(head);
            if (!upgraded_)
                return;
        }
        readFrames();
    }

    void upgrade(const QByteArray &request)
    {
        const QList<QByteArray> lines = request.split('\n');
        const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
        std::map<QByteArray, QByteArray> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        const QByteArray path = requestLine.size() >= 2 ? requestLine[1] : QByteArray();
        // Anchored at the end alone, so a base path may come before: "/shop/v1/dial/p1" gives
        // "dial" and "p1". A query string after the point makes it fail, and the answer is 404.
        static const QRegularExpression route("v1/(dial|join|host)/([^/?]+)$");
        const auto match = route.match(QString::fromUtf8(path));
        const QByteArray key = headers["sec-websocket-key"];
        if (requestLine.front() != "GET" || headers["upgrade"].toLower() != "websocket"
            || headers["sec-websocket-version"] != "13" || key.isEmpty()) {
            return refuse(400);
        }
        if (!match.hasMatch())
            return refuse(404);
        head_ = match.captured(1) == "host";
        point_ = match.captured(2);
        if (!head_) {
            // The visit is recorded before the script is applied, so a scripted refusal still
            // counts as a visit. Requests refused above with 400 or 404 leave none.
            visit_ = std::make_shared<RelayVisit>();
            visit_->path = path;
            if (headers.count("authorization"))
                visit_->authorization = headers["authorization"];
            relay_.addVisit(visit_);
        }
        const RelayScript &script = relay_.scriptFor(point_);
        if (!head_ && script.refuseWith != 0)
            return refuse(script.refuseWith);

        // The handshake proof of the WebSocket protocol: SHA-1 over the client's key and the
        // protocol's fixed string, in Base64. A client drops the connection if it does not match.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                     QCryptographicHash::Sha1)
                .toBase64();
        socket_->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                       "Connection: Upgrade\r\nSec-WebSocket-Accept: "
                       + accept + "\r\n\r\n");
        // Set before the scripted outcomes below, which send frames over the now open WebSocket.
        upgraded_ = true;

        if (head_) {
            if (relay_.waitingHead(point_))
                return closeWith(8818);
            relay_.setWaitingHead(point_, this);
            return;
        }
        // The first script field that applies wins: close, then first text, then silence. These
        // paths return before a waiting Head is taken, so it stays available to the next device.
        if (script.closeWith)
            return closeWith(*script.closeWith);
        if (script.firstText)
            return sendText(*script.firstText);
        if (script.silent)
            return;
        RelayConnection *head = relay_.waitingHead(point_);
        if (!head)
            return closeWith(8808);
        // The Head stops waiting once paired, so another Head may then host the same point.
        relay_.setWaitingHead(point_, nullptr);
        head->pairWith(this);
        pairWith(head);
        for (const QByteArray &text : script.textsAfterPaired)
            sendText(text);
    }

    void refuse(int status)
    {
        socket_->write("HTTP/1.1 " + QByteArray::number(status)
                       + " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        closed_ = true;
        socket_->disconnectFromHost();
    }

    void readFrames()
    {
        // Takes whole frames off the buffer. A return for lack of bytes removes nothing, so the
        // same header is parsed again when more arrive. A masked 5-byte message takes 2 + 4 + 5 =
        // 11 bytes.
        while (buffer_.size() >= 2) {
            const auto *data = reinterpret_cast<const quint8 *>(buffer_.constData());
            const bool final = data[0] & 0x80;
            const int opcode = data[0] & 0x0F;
            const bool masked = data[1] & 0x80;
            quint64 length = data[1] & 0x7F;
            qsizetype at = 2;
            // Lengths up to 125 sit in the second byte; 126 announces a 16-bit length and 127 a
            // 64-bit one, both big-endian.
            if (length == 126) {
                if (buffer_.size() < 4)
                    return;
                length = qFromBigEndian<quint16>(data + 2);
                at = 4;
            } else if (length == 127) {
                if (buffer_.size() < 10)
                    return;
                length = qFromBigEndian<quint64>(data + 2);
                at = 10;
            }
            const qsizetype maskAt = at;
            if (masked)
                at += 4;
            if (quint64(buffer_.size() - at) < length)
                return;
            QByteArray payload = buffer_.mid(at, qsizetype(length));
            if (masked) {
                for (qsizetype i = 0; i < payload.size(); ++i)
                    payload[i] = char(payload[i] ^ buffer_[maskAt + i % 4]);
            } else if (visit_) {
                ++visit_->unmaskedFrames;
            }
            // The mask and data point into the buffer, so the frame is removed only after
            // unmasking.
            buffer_.remove(0, at + qsizetype(length));
            handleFrame(final, opcode, payload);
            if (closed_)
                return;
        }
    }

    void handleFrame(bool final, int opcode, const QByteArray &payload)
    {
        // Control frames return from the switch without touching message_, so a ping between two
        // fragments leaves the message intact. A continuation appends; a text or binary opcode
        // starts a new message.
        switch (opcode) {
        case 0x9:
            if (visit_)
                ++visit_->pings;
            if (relay_.scriptFor(point_).answerPings || head_)
                sendFrame(0xA, payload);
            return;
        case 0xA:
            return;
        case 0x8:
            if (visit_ && payload.size() >= 2)
                visit_->closeCodeFromDevice = qFromBigEndian<quint16>(payload.constData());
            // Answers a close with the same code, or with 1000 when the frame carried none.
            closeWith(payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : 1000);
            return;
        case 0x0:
            message_.append(payload);
            break;
        default:
            messageOpcode_ = opcode;
            message_ = payload;
            break;
        }
        if (!final)
            return;
        const QByteArray message = std::exchange(message_, {});
        // Text is recorded for a device but not passed on. Binary goes to the partner, and without
        // one it is just recorded.
        if (messageOpcode_ == 0x1) {
            if (visit_)
                visit_->textsFromDevice.append(message);
            return;
        }
        if (visit_)
            visit_->binaryFromDevice.append(message);
        if (partner_)
            partner_->deliver(message);
    }

    void sendFrame(int opcode, const QByteArray &payload)
    {
        if (closed_)
            return;
        // Server frames go out in one piece and unmasked. A 200-byte payload gets the length bytes
        // 126, 0, 200.
        QByteArray frame;
        frame.append(char(0x80 | opcode));
        if (payload.size() < 126) {
            frame.append(char(payload.size()));
        } else if (payload.size() <= 0xFFFF) {
            frame.append(char(126));
            char length[2];
            qToBigEndian<quint16>(quint16(payload.size()), length);
            frame.append(length, 2);
        } else {
            frame.append(char(127));
            char length[8];
            qToBigEndian<quint64>(quint64(payload.size()), length);
            frame.append(length, 8);
        }
        socket_->write(frame + payload);
    }

    void ended()
    {
        if (visit_)
            visit_->ended = true;
        closed_ = true;
        // The comparison keeps a second Head, closed with 8818, from removing the first one's
        // entry.
        if (relay_.waitingHead(point_) == this)
            relay_.setWaitingHead(point_, nullptr);
        if (auto *partner = std::exchange(partner_, nullptr))
            partner->partnerGone();
    }

    TestRelay &relay_;
    QSslSocket *socket_;
    QByteArray buffer_;
    bool upgraded_ = false;
    bool closed_ = false;
    bool head_ = false;
    QString point_;
    std::shared_ptr<RelayVisit> visit_;
    RelayConnection *partner_ = nullptr;
    int messageOpcode_ = 0;
    QByteArray message_;
    int delivered_ = 0;
    QByteArray replayed_;

    friend class TestRelay;
};

void TestRelay::Server::incomingConnection(qintptr descriptor)
{
    // Takes the raw descriptor instead of the default queue of pending sockets, because the
    // connection builds its own TLS socket.
    relay_.connections_.push_back(std::make_unique<RelayConnection>(relay_, descriptor));
}

TestRelay::TestRelay()
{
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("The test relay cannot listen");
}

TestRelay::~TestRelay()
{
    for (auto &connection : connections_)
        connection->partner_ = nullptr;
}

QUrl TestRelay::url(const QString &path) const
{
    return QUrl(QStringLiteral("wss://127.0.0.1:%1%2").arg(port()).arg(path));
}

void TestRelay::script(const QString &point, RelayScript script)
{
    scripts_[point] = std::move(script);
}

const RelayScript &TestRelay::scriptFor(const QString &point) const
{
    // A point without a script gets the default one. Scripts are looked up again for later
    // messages, so replacing one also affects open connections.
    static const RelayScript plain;
    const auto found = scripts_.find(point);
    return found == scripts_.end() ? plain : found->second;
}

RelayConnection *TestRelay::waitingHead(const QString &point) const
{
    const auto found = waitingHeads_.find(point);
    return found == waitingHeads_.end() ? nullptr : found->second;
}

void TestRelay::setWaitingHead(const QString &point, RelayConnection *head)
{
    if (head)
        waitingHeads_[point] = head;
    else
        waitingHeads_.erase(point);
}

std::unique_ptr<RelayHead> TestRelay::host(const QString &point, const QString &basePath)
{
    auto head = std::make_unique<RelayHead>(url(basePath + "v1/host/" + point),
                                            TestCertificates::get().clientConfiguration());
    if (!head->waitForOpen() || !spinUntil([&] { return waitingHead(point) != nullptr; }))
        throw std::runtime_error("The Head could not host at the test relay");
    return head;
}

bool TestRelay::waitForVisits(std::size_t count)
{
    return spinUntil([&] { return visits_.size() >= count; });
}

RelayHead::RelayHead(const QUrl &url, const QSslConfiguration &tls)
{
    socket_.setSslConfiguration(tls);
    // Connected before open, so that no signal of the connection is missed.
    QObject::connect(&socket_, &QWebSocket::connected, [this] { open_ = true; });
    QObject::connect(&socket_, &QWebSocket::disconnected, [this] {
        ended_ = true;
        closeCode_ = int(socket_.closeCode());
    });
    QObject::connect(&socket_, &QWebSocket::binaryMessageReceived,
                     [this](const QByteArray &message) { binary_.append(message); });
    QObject::connect(&socket_, &QWebSocket::textMessageReceived,
                     [this](const QString &text) { texts_.append(text); });
    socket_.open(url);
}

RelayHead::~RelayHead()
{
    socket_.disconnect();
    socket_.abort();
}

bool RelayHead::waitForOpen()
{
    // Stops waiting as soon as the connection ends, so a refused Head fails at once instead of at
    // the time limit.
    return spinUntil([&] { return open_ || ended_; }) && open_;
}

bool RelayHead::waitForPaired()
{
    return spinUntil([&] { return texts_.contains("paired") || ended_; }) && texts_.contains("paired");
}

bool RelayHead::waitForBinary(qsizetype count)
{
    // The count is checked again after the wait, so messages that came before the end still count.
    return spinUntil([&] { return binary_.size() >= count || ended_; }) && binary_.size() >= count;
}

void RelayHead::send(const QByteArray &binary)
{
    socket_.sendBinaryMessage(binary);
}

void RelayHead::close(int code)
{
    // The cast lets a test send codes outside Qt's enumeration.
    socket_.close(QWebSocketProtocol::CloseCode(code));
}

} // namespace kuvra::testing
