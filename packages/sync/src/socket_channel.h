#pragma once

#include "clock.h"
#include "errors.h"
#include "frame_channel.h"
#include "shared_result.h"
#include "tcp_frame_decoder.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QTcpSocket;

namespace kuvra {

// A TCP connection that could not be made or that failed, with the platform's socket text.
KUVRA_DECLARE_ERROR(SocketError)

// A frame channel over a TCP connection on the local network: each frame travels as a 4-byte
// big-endian length and its bytes.
class SocketFrameChannel final : public FrameChannel {
public:
    static constexpr std::chrono::seconds flushLimit{5};
    // TCP keep-alive: a peer that vanished without closing (power cut, pulled cable) ends the
    // channel after about a minute of silence instead of the kernel's many minutes.
    static constexpr std::chrono::seconds keepAliveIdle{30};
    static constexpr std::chrono::seconds keepAliveInterval{10};
    static constexpr int keepAliveProbes = 3;

    // Opens a TCP connection within timeout and wraps it; SocketError when it cannot be made.
    static QCoro::Task<std::unique_ptr<SocketFrameChannel>>
    connect(QString host, quint16 port, std::chrono::milliseconds timeout,
            Clock &clock = Clock::system());

    // Takes an open socket (and its ownership) and starts reading at once.
    explicit SocketFrameChannel(QTcpSocket *socket, Clock &clock = Clock::system());
    ~SocketFrameChannel() override;
    SocketFrameChannel(const SocketFrameChannel &) = delete;
    SocketFrameChannel &operator=(const SocketFrameChannel &) = delete;

    EventStream<QByteArray> &incoming() override { return incoming_; }
    // Writes the length and then the frame, back to back; the size limit is the reader's.
    void send(const QByteArray &frame) override;
    // Flushes what is queued for at most flushLimit, then drops the connection.
    QCoro::Task<void> close() override;

    // The connection's socket, so its options can be checked; -1 once the channel is closed.
    qintptr socketDescriptor() const;

private:
    void readAvailable();
    void fail(std::exception_ptr error);
    void destroy();

    QTcpSocket *socket_;
    Clock *clock_;
    TcpFrameDecoder decoder_;
    EventStream<QByteArray> incoming_;
    bool destroyed_ = false;
    std::optional<SharedResult<void>> flushing_;
    // Handlers run user code (a frame wakes the listener, which may close or drop this
    // channel); they check this token afterwards before touching members again.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace kuvra
