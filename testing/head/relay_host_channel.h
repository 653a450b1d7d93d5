#pragma once

#include "sync/frame_channel.h"

#include <QSslConfiguration>
#include <QUrl>
#include <QWebSocket>

namespace kuvra::testing {

// The Head's end at the test relay: a WebSocket hosting a point. Binary messages after
// "paired" are frames; the relay's other texts are not.
class RelayHostChannel final : public FrameChannel {
public:
    RelayHostChannel(const QUrl &url, const QSslConfiguration &tls);
    ~RelayHostChannel() override;

    EventStream<QByteArray> &incoming() override { return incoming_; }
    void send(const QByteArray &frame) override;
    QCoro::Task<void> close() override;

    bool paired() const { return paired_; }

private:
    QWebSocket socket_;
    EventStream<QByteArray> incoming_;
    bool paired_ = false;
    bool closed_ = false;
};

} // namespace kuvra::testing
