/*
 * Runs a hosting WebSocket as a frame channel by feeding three socket signals into one event
 * stream. Binary messages count only once the text "paired" has arrived. The stream is finished
 * when the socket drops, on close() and in the destructor, so its reader sees an end.
 */
#include "head/relay_host_channel.h"

#include "sync/errors.h"

namespace kuvra::testing {

RelayHostChannel::RelayHostChannel(const QUrl &url, const QSslConfiguration &tls)
{
    socket_.setSslConfiguration(tls);
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_, [this](const QString &text) {
        if (text == QLatin1String("paired"))
            paired_ = true;
    });
    QObject::connect(&socket_, &QWebSocket::binaryMessageReceived, &socket_,
                     [this](const QByteArray &message) {
                         if (paired_)
                             incoming_.push(message);
                     });
    QObject::connect(&socket_, &QWebSocket::disconnected, &socket_, [this] { incoming_.finish(); });
    socket_.open(url);
}

RelayHostChannel::~RelayHostChannel()
{
    // Unhooks the lambdas, which capture this, before abort() can emit disconnected.
    socket_.disconnect();
    socket_.abort();
    incoming_.finish();
}

void RelayHostChannel::send(const QByteArray &frame)
{
    if (closed_ || socket_.state() != QAbstractSocket::ConnectedState)
        throw StateError("The channel is closed");
    socket_.sendBinaryMessage(frame);
}

QCoro::Task<void> RelayHostChannel::close()
{
    if (!std::exchange(closed_, true))
        socket_.close();
    incoming_.finish();
    co_return;
}

} // namespace kuvra::testing
