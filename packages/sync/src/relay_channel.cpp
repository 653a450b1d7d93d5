/*
 * Opens a WebSocket to the relay, waits until the relay has paired it, and then carries frames as
 * binary messages. The constructor starts readRelay, which runs on its own and reports through
 * State: paired tells how the pairing went, incoming receives the frames. open() waits on paired,
 * with a timer that fails it when the relay stays silent. dialRelay and joinAtRelay differ in the
 * path they ask for and in whether a token can go along.
 */
#include "relay_channel.h"

#include "shared_result.h"
#include "websocket_client.h"

namespace kuvra {

// Shared by the channel and its reader. The reader holds its own pointer, so it can still finish
// after the channel is gone.
struct RelayChannel::State {
    EventStream<QByteArray> incoming;
    SharedResult<void> paired;
};

namespace {

constexpr int normalClosure = 1000;

// Reads the relay's messages: the first must be the text "paired"; after it every binary
// message is a frame and text is ignored. Ends with the WebSocket, which always ends its
// messages when it closes or goes.
QCoro::Task<void> readRelay(EventStream<WebSocketMessage> messages,
                            std::shared_ptr<RelayChannel::State> state)
{
    try {
        auto first = co_await messages.next();
        // A stream that ends before its first message gives an empty first and counts as not
        // paired.
        if (!first || !first->text || first->data != "paired") {
            state->paired.setError(std::make_exception_ptr(StateError("Not paired")));
            state->incoming.finish();
            co_return;
        }
        state->paired.setValue();
        while (auto message = co_await messages.next()) {
            if (!message->text)
                state->incoming.push(std::move(message->data));
        }
        state->incoming.finish();
    } catch (...) {
        state->paired.setError(std::current_exception());
        state->incoming.fail(std::current_exception());
    }
}

std::string pairingFailure(std::optional<int> closeCode)
{
    // An empty code equals neither number and so gets the general text.
    if (closeCode == 8808)
        return "No head at the meeting point";
    if (closeCode == 8818)
        return "Another head hosts this join point";
    return "Not paired";
}

std::string textOf(const std::exception &error)
{
    if (const auto *typed = dynamic_cast<const KuvraError *>(&error))
        return typed->message();
    return error.what();
}

} // namespace

QUrl relayUri(const QUrl &base, const QString &tail)
{
    QString path = base.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    QUrl uri = base;
    // The path was taken in encoded form, and TolerantMode reads its escapes as such, so %20 is
    // not encoded again to %2520.
    uri.setPath(path + tail, QUrl::TolerantMode);
    return uri;
}

QCoro::Task<std::unique_ptr<RelayChannel>>
RelayChannel::open(QUrl uri, std::optional<QByteArray> authorization, RelayOptions options)
{
    WebSocketOptions socketOptions;
    socketOptions.clock = options.clock;
    socketOptions.random = options.random;
    socketOptions.tls = options.tls;
    socketOptions.pingInterval = pingInterval;
    HttpHeaders headers;
    if (authorization)
        headers.append({"authorization", *authorization});

    std::unique_ptr<WebSocketClient> socket;
    try {
        socket = co_await WebSocketClient::open(uri, headers, openLimit, socketOptions);
    } catch (const WebSocketError &error) {
        // A status means the relay answered the upgrade, so TokenWallet::spend leaves the token
        // spent. Without one, reachedRelay is false and the token goes back to the wallet.
        const auto status = error.statusCode();
        throw RelayUnavailable(error.message(), status.has_value(),
                               status == 429 || status == 503);
    } catch (const std::exception &error) {
        throw RelayUnavailable(textOf(error));
    }

    std::unique_ptr<RelayChannel> channel(new RelayChannel(std::move(socket)));
    SharedResult<void> paired = channel->state_->paired;
    // The timer captures the result and not the channel, so it settles what open() waits on
    // without touching the channel itself.
    auto timer = options.clock->schedule(pairingLimit, [paired]() mutable {
        paired.setError(std::make_exception_ptr(StateError("Not paired")));
    });
    // co_await is not allowed inside a catch block, so the failure is only noted there and the
    // socket is closed afterwards.
    bool failed = false;
    try {
        co_await paired.wait();
    } catch (...) {
        failed = true;
    }
    if (!failed)
        co_return channel;
    timer.reset();
    // The relay's close code says why; close our side first so that it has arrived.
    co_await channel->socket_->close(normalClosure);
    // The socket was open, so reachedRelay is true and the token stays spent, even when it was the
    // time limit that ended the wait.
    throw RelayUnavailable(pairingFailure(channel->socket_->closeCode()), true, false);
}

RelayChannel::RelayChannel(std::unique_ptr<WebSocketClient> socket)
    : socket_(std::move(socket)), state_(std::make_shared<State>())
{
    // The task object is dropped, yet the coroutine goes on: QCoro starts it at once and does not
    // cancel it with its handle.
    readRelay(socket_->messages(), state_);
}

RelayChannel::~RelayChannel() = default;

EventStream<QByteArray> &RelayChannel::incoming()
{
    return state_->incoming;
}

void RelayChannel::send(const QByteArray &frame)
{
    socket_->sendBinary(frame);
}

QCoro::Task<void> RelayChannel::close()
{
    co_await socket_->close(normalClosure);
}

QCoro::Task<std::unique_ptr<RelayChannel>>
dialRelay(QUrl relay, QString meetingPoint, std::optional<RelayToken> token, RelayOptions options)
{
    std::optional<QByteArray> authorization;
    if (token)
        authorization = token->header();
    co_return co_await RelayChannel::open(relayUri(relay, "v1/dial/" + meetingPoint),
                                          std::move(authorization), std::move(options));
}

QCoro::Task<std::unique_ptr<RelayChannel>> joinAtRelay(QUrl relay, QString joinPoint,
                                                       RelayOptions options)
{
    co_return co_await RelayChannel::open(relayUri(relay, "v1/join/" + joinPoint), std::nullopt,
                                          std::move(options));
}

} // namespace kuvra
