/*
 * Runs one WebSocket connection from TLS handshake to close, driven by socket signals and by
 * phase_, which decides how arriving bytes and failures are treated. Bytes go from buffer_ to the
 * upgrade check, then through parser_ and assembler_ to messages_ or handleControl(). Before the
 * socket is open a failure settles opened_, which open() awaits; afterwards end() finishes or
 * fails messages_ and settles closed_, which close() awaits. Settling a result or pushing a
 * message may resume code that destroys the client, so handlers work on copies and test a weak
 * pointer to alive_ before touching members again.
 */
#include "websocket_client.h"

#include "dispose_socket.h"

#include <QSslSocket>
#include <QTimer>
#include <QtEndian>

namespace kuvra {
namespace {

constexpr int protocolErrorCode = 1002;
constexpr int goingAwayCode = 1001;

// The code goes out in network byte order: 1002 becomes the bytes 03 EA.
QByteArray closePayload(int code)
{
    QByteArray payload(2, '\0');
    qToBigEndian<quint16>(quint16(code), payload.data());
    return payload;
}

} // namespace

QCoro::Task<std::unique_ptr<WebSocketClient>>
WebSocketClient::open(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout,
                      WebSocketOptions options)
{
    // Relay tokens travel in the upgrade headers; they must never cross the network in clear.
    if (url.scheme() != QLatin1String("wss"))
        throw WebSocketError("Only secure WebSocket (wss) addresses are accepted");
    if (url.host().isEmpty())
        throw WebSocketError("The WebSocket address has no host");
    // Taken before options is moved into the client; the reference is to the clock itself, so the
    // move does not affect it.
    Clock &clock = *options.clock;
    const QByteArray key = options.random->bytes(16).toBase64();
    QByteArray request = upgradeRequest(url, key, headers);

    std::unique_ptr<WebSocketClient> client(new WebSocketClient(std::move(options)));
    // The timer callback holds this copy rather than the client, so it never reaches into a client
    // that is gone.
    SharedResult<void> opened = client->opened_;
    auto timer = clock.schedule(timeout, [opened]() mutable {
        opened.setError(std::make_exception_ptr(WebSocketError("Opening the WebSocket timed out")));
    });
    client->start(url, std::move(request), key);
    // A failure or timeout is thrown from here, and unwinding then destroys the client together
    // with its socket.
    co_await opened.wait();
    client->schedulePing();
    co_return client;
}

WebSocketClient::WebSocketClient(WebSocketOptions options)
    : options_(std::move(options)),
      parser_(options_.maxMessage),
      assembler_(options_.maxMessage)
{
}

WebSocketClient::~WebSocketClient()
{
    // Goes first, so that a handler still on the stack finds its weak pointer expired and leaves
    // the members alone.
    alive_.reset();
    pingTimer_.reset();
    dropSocket();
    phase_ = Phase::Closed;
    // Waiters hold their own copies of these and may resume here.
    SharedResult<void> opened = opened_;
    SharedResult<void> closed = closed_;
    auto messages = messages_;
    opened.setError(std::make_exception_ptr(WebSocketError("The WebSocket was dropped")));
    closed.setValue();
    messages.finish();
}

void WebSocketClient::start(const QUrl &url, QByteArray request, QByteArray key)
{
    request_ = std::move(request);
    key_ = std::move(key);
    socket_ = new QSslSocket;
    QSslConfiguration tls = options_.tls;
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket_->setSslConfiguration(tls);
    // The request waits in request_ until encryption is up, so its headers are not written to a
    // plain connection.
    QObject::connect(socket_, &QSslSocket::encrypted, socket_, [this] {
        phase_ = Phase::Upgrading;
        socket_->write(request_);
    });
    // The errors are only collected, not ignored, so the handshake still fails; onSocketError()
    // then reports these texts instead of the general one.
    QObject::connect(socket_, &QSslSocket::sslErrors, socket_, [this](const QList<QSslError> &errors) {
        for (const auto &error : errors)
            tlsProblems_ += (tlsProblems_.isEmpty() ? "" : "; ") + error.errorString();
    });
    QObject::connect(socket_, &QIODevice::readyRead, socket_, [this] { readAvailable(); });
    QObject::connect(socket_, &QAbstractSocket::errorOccurred, socket_, [this] { onSocketError(); });
    QObject::connect(socket_, &QAbstractSocket::disconnected, socket_, [this] { onDisconnected(); });
    socket_->connectToHostEncrypted(url.host(), quint16(url.port(443)));
}

void WebSocketClient::readAvailable()
{
    if (!socket_)
        return;
    buffer_.append(socket_->readAll());
    if (phase_ == Phase::Upgrading)
        handleUpgrade();
    else if (phase_ == Phase::Open || phase_ == Phase::Closing)
        handleFrames();
}

void WebSocketClient::handleUpgrade()
{
    SharedResult<void> opened = opened_;
    try {
        const auto answer = takeUpgradeAnswer(buffer_);
        // An incomplete answer keeps the phase at Upgrading, and the next readyRead tries again
        // with more bytes in buffer_.
        if (!answer)
            return;
        checkUpgradeAnswer(*answer, key_);
    } catch (...) {
        phase_ = Phase::Closed;
        dropSocket();
        opened.setError(std::current_exception());
        return;
    }
    // Must precede setValue(): open() may resume inside that call, and both schedulePing() and the
    // send methods demand Phase::Open.
    phase_ = Phase::Open;
    std::weak_ptr<int> alive = alive_;
    opened.setValue();
    // The first frames may have come with the answer.
    if (!alive.expired() && phase_ == Phase::Open && !buffer_.isEmpty())
        handleFrames();
}

void WebSocketClient::handleFrames()
{
    std::vector<WebSocketFrame> frames;
    std::optional<WebSocketError> failure;
    // Frames parsed before a breach are already in the vector, so their messages are delivered
    // before the failure is reported.
    try {
        parser_.feed(buffer_, frames);
    } catch (const WebSocketError &error) {
        failure = error;
    }
    // The parser keeps an unfinished frame in its own buffer, so leaving the bytes here would feed
    // them twice.
    buffer_.clear();
    std::weak_ptr<int> alive = alive_;
    auto messages = messages_;
    for (auto &frame : frames) {
        std::optional<WebSocketFrame> complete;
        try {
            complete = assembler_.add(std::move(frame));
        } catch (const WebSocketError &error) {
            // Replaces a parser failure, because this frame came earlier in the stream.
            failure = error;
            break;
        }
        if (!complete)
            continue;
        if (complete->opcode == WebSocketOpcode::Text || complete->opcode == WebSocketOpcode::Binary)
            messages.push({complete->opcode == WebSocketOpcode::Text, std::move(complete->payload)});
        else
            handleControl(*complete);
        // A reader resumed by the push may have destroyed or closed the client, and a close frame
        // ends it too; alive is tested first because phase_ is a member.
        if (alive.expired() || phase_ == Phase::Closed)
            return;
    }
    if (failure) {
        // In Phase::Closing our close frame has already gone out, so a second one is not sent.
        if (phase_ == Phase::Open)
            sendFrame(WebSocketOpcode::Close, closePayload(protocolErrorCode));
        end(std::make_exception_ptr(*failure), true);
    }
}

void WebSocketClient::handleControl(const WebSocketFrame &frame)
{
    switch (frame.opcode) {
    case WebSocketOpcode::Ping:
        if (phase_ == Phase::Open)
            sendFrame(WebSocketOpcode::Pong, frame.payload);
        return;
    case WebSocketOpcode::Pong:
        // Any pong counts, as its payload is not compared with a ping.
        awaitingPong_ = false;
        return;
    case WebSocketOpcode::Close:
        // A close payload is either empty or starts with a two-byte code: 03 E8 62 79 65 reads as
        // code 1000 and reason "bye", while a single byte cannot hold a code.
        if (frame.payload.size() == 1) {
            if (phase_ == Phase::Open)
                sendFrame(WebSocketOpcode::Close, closePayload(protocolErrorCode));
            end(std::make_exception_ptr(WebSocketError("The server sent a close frame of one byte")),
                true);
            return;
        }
        if (frame.payload.size() >= 2) {
            closeCode_ = qFromBigEndian<quint16>(frame.payload.constData());
            closeReason_ = QString::fromUtf8(frame.payload.mid(2));
        }
        // Answers with the server's code alone, without its reason. If we closed first, this frame
        // is the answer and end() wakes close().
        if (phase_ == Phase::Open)
            sendFrame(WebSocketOpcode::Close, frame.payload.left(2));
        end(nullptr, true);
        return;
    default:
        return;
    }
}

void WebSocketClient::onSocketError()
{
    // Copied now, since the socket is gone by the time the error is reported.
    QString text = socket_->errorString();
    if (socket_->error() == QAbstractSocket::SslHandshakeFailedError && !tlsProblems_.isEmpty())
        text = tlsProblems_;
    if (phase_ == Phase::Connecting || phase_ == Phase::Upgrading) {
        phase_ = Phase::Closed;
        dropSocket();
        SharedResult<void> opened = opened_;
        opened.setError(std::make_exception_ptr(WebSocketError(text.toStdString())));
        return;
    }
    // The server hanging up is an ordinary end, not a failure of the message stream.
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    end(std::make_exception_ptr(WebSocketError(text.toStdString())), false);
}

void WebSocketClient::onDisconnected()
{
    if (phase_ == Phase::Connecting || phase_ == Phase::Upgrading) {
        phase_ = Phase::Closed;
        dropSocket();
        SharedResult<void> opened = opened_;
        opened.setError(std::make_exception_ptr(
            WebSocketError("The connection ended before the WebSocket opened")));
        return;
    }
    std::weak_ptr<int> alive = alive_;
    // Reads what is left before ending, so last messages and a close frame that arrived with the
    // disconnect still count.
    readAvailable();
    if (alive.expired())
        return;
    end(nullptr, false);
}

// Every caller checks for Phase::Open first, which also means socket_ is not null. Each frame is
// final and gets its own mask key.
void WebSocketClient::sendFrame(WebSocketOpcode opcode, const QByteArray &payload)
{
    socket_->write(encodeClientFrame({true, opcode, payload}, options_.random->bytes(4)));
}

void WebSocketClient::sendBinary(const QByteArray &data)
{
    if (phase_ != Phase::Open)
        throw StateError("The WebSocket is closed");
    sendFrame(WebSocketOpcode::Binary, data);
}

void WebSocketClient::sendText(const QByteArray &data)
{
    if (phase_ != Phase::Open)
        throw StateError("The WebSocket is closed");
    sendFrame(WebSocketOpcode::Text, data);
}

// Arms one timer that arms the next. With an interval of 20 s the first ping leaves at 20 s; if no
// pong has come by 40 s, the connection ends with code 1001.
void WebSocketClient::schedulePing()
{
    if (!options_.pingInterval || phase_ != Phase::Open)
        return;
    pingTimer_ = options_.clock->schedule(*options_.pingInterval, [this] {
        if (phase_ != Phase::Open)
            return;
        if (awaitingPong_) {
            sendFrame(WebSocketOpcode::Close, closePayload(goingAwayCode));
            end(std::make_exception_ptr(WebSocketError("The server did not answer the ping")),
                true);
            return;
        }
        awaitingPong_ = true;
        sendFrame(WebSocketOpcode::Ping, {});
        schedulePing();
    });
}

// Only the first call in Phase::Open waits. A further call during that wait skips to end(), which
// drops the socket and settles closed_ for the first caller as well.
QCoro::Task<void> WebSocketClient::close(int code)
{
    if (phase_ == Phase::Open) {
        sendFrame(WebSocketOpcode::Close, closePayload(code));
        phase_ = Phase::Closing;
        pingTimer_.reset();
        SharedResult<void> closed = closed_;
        std::weak_ptr<int> alive = alive_;
        // Settles the same result as end() does, so a silent server cannot hold the caller beyond
        // the limit.
        auto timer = options_.clock->schedule(closeLimit, [closed]() mutable { closed.setValue(); });
        co_await closed.wait();
        if (alive.expired())
            co_return;
    }
    end(nullptr, false);
}

void WebSocketClient::end(std::exception_ptr error, bool graceful)
{
    // Set before any listener is told, so a send from a resumed listener throws instead of using
    // the null socket_.
    phase_ = Phase::Closed;
    pingTimer_.reset();
    if (graceful)
        releaseSocket();
    else
        dropSocket();
    // Listeners may drop this client when they hear of the end; only copies are used here.
    auto messages = messages_;
    SharedResult<void> closed = closed_;
    if (error)
        messages.fail(std::move(error));
    else
        messages.finish();
    closed.setValue();
}

void WebSocketClient::dropSocket()
{
    // Clears socket_ before disposal, so a late readAvailable() returns early. After end() the
    // destructor passes null here.
    disposeSocket(std::exchange(socket_, nullptr));
}

void WebSocketClient::releaseSocket()
{
    QSslSocket *socket = std::exchange(socket_, nullptr);
    if (!socket)
        return;
    // What was written (a close frame) still goes out; a peer that never lets it go gets the
    // connection dropped after the close limit.
    socket->disconnect();
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(closeLimit, socket, [socket] { disposeSocket(socket); });
    socket->disconnectFromHost();
}

} // namespace kuvra
