#pragma once

#include "clock.h"
#include "event_stream.h"
#include "random_source.h"
#include "shared_result.h"
#include "websocket_frame.h"
#include "websocket_handshake.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QSslSocket;

namespace kuvra {

struct WebSocketOptions {
    Clock *clock = &Clock::system();
    // Masking keys and the handshake key.
    RandomSource *random = &RandomSource::secure();
    // Whom to trust. The platform's checks apply whatever is passed: peer verification cannot
    // be switched off here, a test can only add its own certificate authority.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // A ping every interval; a peer that has not answered the last one by the next is gone.
    std::optional<std::chrono::milliseconds> pingInterval;
    std::uint64_t maxMessage = 16777216;
};

struct WebSocketMessage {
    bool text = false;
    QByteArray data;
};

// A WebSocket client (RFC 6455) over TLS that, unlike Qt's, reports the HTTP status of a
// refused upgrade and any close code the server sends, and keeps the connection alive with
// pings.
class WebSocketClient {
public:
    static constexpr std::chrono::seconds closeLimit{5};

    // Opens a WebSocket to a wss address within timeout, sending headers with the upgrade.
    // WebSocketError when it cannot (with the status when the server refused the upgrade).
    static QCoro::Task<std::unique_ptr<WebSocketClient>>
    open(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout,
         WebSocketOptions options = {});

    ~WebSocketClient();
    WebSocketClient(const WebSocketClient &) = delete;
    WebSocketClient &operator=(const WebSocketClient &) = delete;

    // Whole messages in order. Ends when the connection closes (closeCode() then holds the
    // server's code, if it sent one) and fails with WebSocketError when the server broke the
    // protocol or the connection failed.
    EventStream<WebSocketMessage> &messages() { return messages_; }
    std::optional<int> closeCode() const { return closeCode_; }
    QString closeReason() const { return closeReason_; }

    // StateError once the socket is closing or closed.
    void sendBinary(const QByteArray &data);
    void sendText(const QByteArray &data);

    // Sends a close frame and waits at most closeLimit for the server's, then drops the
    // connection. Safe to call more than once.
    QCoro::Task<void> close(int code = 1000);

private:
    enum class Phase { Connecting, Upgrading, Open, Closing, Closed };

    explicit WebSocketClient(WebSocketOptions options);
    void start(const QUrl &url, QByteArray request, QByteArray key);
    void readAvailable();
    void handleUpgrade();
    void handleFrames();
    void handleControl(const WebSocketFrame &frame);
    void onSocketError();
    void onDisconnected();
    void sendFrame(WebSocketOpcode opcode, const QByteArray &payload);
    void schedulePing();
    // Closed for good: the stream of messages ends (with error, if any) and the socket goes,
    // gracefully (what was written still leaves) or at once.
    void end(std::exception_ptr error, bool graceful);
    void dropSocket();
    void releaseSocket();

    WebSocketOptions options_;
    QSslSocket *socket_ = nullptr;
    Phase phase_ = Phase::Connecting;
    QByteArray request_;
    QByteArray key_;
    QByteArray buffer_;
    QString tlsProblems_;
    WebSocketFrameParser parser_;
    WebSocketMessageAssembler assembler_;
    SharedResult<void> opened_;
    SharedResult<void> closed_;
    EventStream<WebSocketMessage> messages_;
    std::optional<int> closeCode_;
    QString closeReason_;
    std::unique_ptr<ScheduledTimer> pingTimer_;
    bool awaitingPong_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace kuvra
