/*
 * Plays the far end of a length-prefixed TCP stream on loopback. The server wraps accepted sockets
 * in peers and hands them out in order of arrival; a peer cuts incoming bytes into frames and can
 * write, stall or break the stream. Bytes, connections and disconnects arrive through the event
 * loop, so the wait methods spin it.
 */
#include "relay/loopback_frame_server.h"

#include "support/run_task.h"

#include <QtEndian>

#include <sys/socket.h>

#include <stdexcept>

namespace kuvra::testing {

LoopbackPeer::LoopbackPeer(QTcpSocket *socket) : socket_(socket)
{
    QObject::connect(socket_, &QIODevice::readyRead, socket_, [this] { readAvailable(); });
    QObject::connect(socket_, &QAbstractSocket::disconnected, socket_, [this] {
        disconnected_ = true;
    });
    // Bytes may have come in before readyRead was connected; without this call they would wait for
    // the next signal.
    readAvailable();
}

LoopbackPeer::~LoopbackPeer()
{
    socket_->disconnect();
    socket_->abort();
    socket_->deleteLater();
}

QByteArray LoopbackPeer::frame(const QByteArray &payload)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    return out + payload;
}

void LoopbackPeer::writeRaw(const QByteArray &bytes)
{
    socket_->write(bytes);
    socket_->flush();
}

void LoopbackPeer::writeChunks(const QList<QByteArray> &chunks)
{
    for (const auto &chunk : chunks) {
        writeRaw(chunk);
        // Loopback hands the bytes over at once; a short spin lets the device read them as
        // their own chunk before the next one is written.
        spinUntil([] { return false; }, std::chrono::milliseconds(15));
    }
}

bool LoopbackPeer::waitForFrames(std::size_t count)
{
    return spinUntil([&] { return frames_.size() >= count; });
}

void LoopbackPeer::stopReading()
{
    reading_ = false;
    // With a one-byte buffer Qt stops draining the kernel's, so the sender's writes back up.
    socket_->setReadBufferSize(1);
}

void LoopbackPeer::closeAbruptly()
{
    // A zero linger time makes the close send a reset and drop unsent data.
    linger hard{1, 0};
    ::setsockopt(int(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    socket_->abort();
    disconnected_ = true;
}

void LoopbackPeer::closeGracefully()
{
    socket_->disconnectFromHost();
}

bool LoopbackPeer::disconnected() const
{
    return disconnected_;
}

bool LoopbackPeer::waitForDisconnect()
{
    return spinUntil([&] { return disconnected_; });
}

void LoopbackPeer::readAvailable()
{
    if (!reading_)
        return;
    buffer_.append(socket_->readAll());
    // One read may hold several frames or part of one: 00 00 00 02 plus two bytes makes six, so
    // with five the loop waits.
    while (buffer_.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(buffer_.constData());
        if (buffer_.size() < qsizetype(4 + length))
            break;
        frames_.push_back(buffer_.mid(4, length));
        buffer_.remove(0, 4 + length);
    }
}

LoopbackFrameServer::LoopbackFrameServer()
{
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("The loopback frame server cannot listen");
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (auto *socket = server_.nextPendingConnection()) {
            // The peer deletes the socket, so the server must not stay its parent.
            socket->setParent(nullptr);
            peers_.push_back(std::make_unique<LoopbackPeer>(socket));
        }
    });
}

LoopbackFrameServer::~LoopbackFrameServer() = default;

LoopbackPeer &LoopbackFrameServer::nextPeer()
{
    if (!spinUntil([&] { return peers_.size() > handedOut_; }))
        throw std::runtime_error("No connection reached the loopback frame server");
    return *peers_[handedOut_++];
}

} // namespace kuvra::testing
