#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace kuvra::testing {

// One connection accepted by the loopback frame server. It frames with its own code (4-byte
// big-endian length, then the bytes) so that a fault in the device's framing cannot hide
// behind the same fault here.
class LoopbackPeer {
public:
    explicit LoopbackPeer(QTcpSocket *socket);
    ~LoopbackPeer();

    static QByteArray frame(const QByteArray &payload);

    void writeFrame(const QByteArray &payload) { writeRaw(frame(payload)); }
    void writeRaw(const QByteArray &bytes);
    // Writes each chunk separately and lets the event loop hand it over before the next, so
    // the device sees the stream cut exactly there (as far as TCP allows).
    void writeChunks(const QList<QByteArray> &chunks);

    // Frames received so far, in order.
    const std::vector<QByteArray> &frames() const { return frames_; }
    bool waitForFrames(std::size_t count);

    // Never reads again, so that the device's send buffers fill up.
    void stopReading();
    // Resets the connection without a goodbye.
    void closeAbruptly();
    void closeGracefully();
    bool disconnected() const;
    bool waitForDisconnect();

private:
    void readAvailable();

    QTcpSocket *socket_;
    QByteArray buffer_;
    std::vector<QByteArray> frames_;
    bool reading_ = true;
    bool disconnected_ = false;
};

// A TCP server on 127.0.0.1 with an ephemeral port, for frame channel tests.
class LoopbackFrameServer {
public:
    LoopbackFrameServer();
    ~LoopbackFrameServer();

    quint16 port() const { return server_.serverPort(); }
    // The next accepted connection, waiting on the event loop for it.
    LoopbackPeer &nextPeer();

private:
    QTcpServer server_;
    std::vector<std::unique_ptr<LoopbackPeer>> peers_;
    std::size_t handedOut_ = 0;
};

} // namespace kuvra::testing
