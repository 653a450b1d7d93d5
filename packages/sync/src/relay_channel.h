#pragma once

#include "clock.h"
#include "frame_channel.h"
#include "random_source.h"
#include "relay_token.h"
#include "relay_unavailable.h"

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace kuvra {

class WebSocketClient;

struct RelayOptions {
    Clock *clock = &Clock::system();
    RandomSource *random = &RandomSource::secure();
    // Whom to trust; the platform's certificate checks always apply (see WebSocketOptions).
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
};

// base with tail appended to its path, adding a "/" only when the path lacks one; scheme,
// host, port and query stay as they are.
QUrl relayUri(const QUrl &base, const QString &tail);

// A frame channel through the outside relay: one binary WebSocket message per frame, once the
// relay has paired this device with the peer.
class RelayChannel final : public FrameChannel {
public:
    static constexpr std::chrono::seconds openLimit{15};
    static constexpr std::chrono::seconds pairingLimit{15};
    static constexpr std::chrono::seconds pingInterval{30};

    // Opens the WebSocket at uri (with the authorization header, when given) and waits for the
    // relay to pair it. Every failure is RelayUnavailable.
    static QCoro::Task<std::unique_ptr<RelayChannel>>
    open(QUrl uri, std::optional<QByteArray> authorization, RelayOptions options);

    ~RelayChannel() override;
    RelayChannel(const RelayChannel &) = delete;
    RelayChannel &operator=(const RelayChannel &) = delete;

    EventStream<QByteArray> &incoming() override;
    void send(const QByteArray &frame) override;
    QCoro::Task<void> close() override;

    struct State;

private:
    explicit RelayChannel(std::unique_ptr<WebSocketClient> socket);

    std::unique_ptr<WebSocketClient> socket_;
    std::shared_ptr<State> state_;
};

// Dials the meeting point, presenting the token when one is given.
QCoro::Task<std::unique_ptr<RelayChannel>>
dialRelay(QUrl relay, QString meetingPoint, std::optional<RelayToken> token,
          RelayOptions options = {});

// Joins at a join point; a join never carries a token.
QCoro::Task<std::unique_ptr<RelayChannel>> joinAtRelay(QUrl relay, QString joinPoint,
                                                       RelayOptions options = {});

} // namespace kuvra
