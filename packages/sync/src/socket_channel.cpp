/*
 * Carries frames over a TCP connection, driven by the socket's signals. The static connect()
 * coroutine waits for the link and hands the socket to a channel, whose handlers feed arriving
 * bytes through the decoder into the incoming stream. Pushing a frame, failing or finishing the
 * stream can run a listener that closes or deletes the channel, so code that goes on afterwards
 * first checks a weak copy of the alive token and then destroyed_. Once destroyed_ is set, socket_
 * must no longer be used.
 */
#include "socket_channel.h"

#include "dispose_socket.h"
#include "shared_result.h"

#include <QTcpSocket>
#include <QtEndian>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kuvra {
namespace {

// The peer closing its end is the ordinary way for a channel to stop, so the stream finishes;
// other socket errors reach the reader as a failure.
bool endsNormally(QAbstractSocket::SocketError error)
{
    return error == QAbstractSocket::RemoteHostClosedError;
}

// With the header's values a silent peer is given up after 30 s idle plus 3 probes 10 s apart: 30
// + 3 * 10 = 60 s.
void keepAlive(QTcpSocket &socket)
{
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor == -1)
        return;
    // Qt only switches keep-alive on; the timings are the kernel's to set. Failures leave the
    // system's defaults, which still end a dead link, only later.
    const int idle = int(SocketFrameChannel::keepAliveIdle.count());
    const int interval = int(SocketFrameChannel::keepAliveInterval.count());
    const int probes = SocketFrameChannel::keepAliveProbes;
    ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

} // namespace

// Three outcomes settle the one shared result: connected, a socket error or the timeout. Until the
// channel is built the socket belongs to this coroutine, so the failure path has to dispose of it
// before rethrowing.
QCoro::Task<std::unique_ptr<SocketFrameChannel>>
SocketFrameChannel::connect(QString host, quint16 port, std::chrono::milliseconds timeout,
                            Clock &clock)
{
    auto *socket = new QTcpSocket;
    SharedResult<void> connected;
    QObject::connect(socket, &QTcpSocket::connected, socket, [connected]() mutable {
        connected.setValue();
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [connected, socket]() mutable {
        connected.setError(std::make_exception_ptr(SocketError(socket->errorString().toStdString())));
    });
    auto timer = clock.schedule(timeout, [connected, host, port]() mutable {
        connected.setError(std::make_exception_ptr(SocketError(
            "Connection to " + host.toStdString() + ":" + std::to_string(port) + " timed out")));
    });
    socket->connectToHost(host, port);
    try {
        co_await connected.wait();
    } catch (...) {
        disposeSocket(socket);
        throw;
    }
    timer.reset();
    // Drops the handlers above, which would otherwise go on reporting later errors to a result
    // nobody awaits; the channel then attaches its own.
    socket->disconnect();
    co_return std::make_unique<SocketFrameChannel>(socket, clock);
}

SocketFrameChannel::SocketFrameChannel(QTcpSocket *socket, Clock &clock)
    : socket_(socket), clock_(&clock)
{
    // The channel disposes of the socket itself, so no parent may delete it first.
    socket_->setParent(nullptr);
    // Calls are small frames that wait for an answer; Nagle's algorithm would hold each one back
    // until the peer's delayed acknowledgement.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    keepAlive(*socket_);
    QObject::connect(socket_, &QIODevice::readyRead, socket_, [this] { readAvailable(); });
    QObject::connect(socket_, &QAbstractSocket::errorOccurred, socket_,
                     [this](QAbstractSocket::SocketError error) {
                         std::weak_ptr<int> alive = alive_;
                         // Frames that came in before the error are delivered first; ending the
                         // stream before this read would lose them.
                         readAvailable();
                         // The token is tested first, because destroyed_ is itself a member and
                         // can't be read once the channel is gone.
                         if (alive.expired() || destroyed_)
                             return;
                         if (endsNormally(error)) {
                             incoming_.finish();
                             return;
                         }
                         fail(std::make_exception_ptr(
                             SocketError(socket_->errorString().toStdString())));
                     });
    QObject::connect(socket_, &QAbstractSocket::disconnected, socket_, [this] {
        std::weak_ptr<int> alive = alive_;
        readAvailable();
        if (!alive.expired())
            incoming_.finish();
    });
    // Bytes may already wait in the socket, and readyRead is not repeated for them. The socket
    // is only deleted later when the channel goes, so these calls may still come after it.
    const std::weak_ptr<int> alive = alive_;
    if (socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            socket_, [this, alive] { if (!alive.expired()) readAvailable(); }, Qt::QueuedConnection);
    // A socket that is already down won't emit disconnected again, so the end is posted by hand.
    // It is queued after the read above, so waiting bytes still come out before the stream
    // finishes.
    if (socket_->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(
            socket_, [this, alive] { if (!alive.expired()) incoming_.finish(); }, Qt::QueuedConnection);
}

SocketFrameChannel::~SocketFrameChannel()
{
    // Expires the token before anything below wakes other code: a close() resumed by flushing_
    // then returns without touching this object.
    alive_.reset();
    // A close() still flushing must not wait out its time limit for a socket that is gone.
    if (flushing_)
        flushing_->setValue();
    if (!destroyed_) {
        destroyed_ = true;
        disposeSocket(socket_);
    }
    socket_ = nullptr;
    // Lets a reader still waiting on the frames finish instead of hanging forever.
    incoming_.finish();
}

// Takes whatever the socket holds; a chunk may complete several frames or none. Once the channel
// is destroyed or the stream has ended, it does nothing.
void SocketFrameChannel::readAvailable()
{
    if (destroyed_ || incoming_.ended())
        return;
    const QByteArray chunk = socket_->readAll();
    if (chunk.isEmpty())
        return;
    std::vector<QByteArray> frames;
    // A decoding failure is held back until the frames completed before it in the same chunk have
    // been pushed.
    std::exception_ptr failure;
    try {
        decoder_.feed(chunk, frames);
    } catch (...) {
        failure = std::current_exception();
    }
    std::weak_ptr<int> alive = alive_;
    for (auto &frame : frames) {
        incoming_.push(std::move(frame));
        if (alive.expired() || destroyed_ || incoming_.ended())
            return;
    }
    if (failure)
        fail(failure);
}

// The error goes into the stream before destroy(), whose finish() would otherwise end it as if
// nothing had gone wrong.
void SocketFrameChannel::fail(std::exception_ptr error)
{
    std::weak_ptr<int> alive = alive_;
    incoming_.fail(std::move(error));
    if (!alive.expired())
        destroy();
}

void SocketFrameChannel::destroy()
{
    if (destroyed_)
        return;
    // Set before the socket is disposed of, so that a handler still running finds it and leaves
    // the socket alone. It also makes a second call harmless.
    destroyed_ = true;
    disposeSocket(socket_);
    socket_ = nullptr;
    incoming_.finish();
}

qintptr SocketFrameChannel::socketDescriptor() const
{
    return destroyed_ ? -1 : socket_->socketDescriptor();
}

// A 5-byte frame goes out as 00 00 00 05 and then its bytes, 9 in all. The writes are only queued
// on the socket, which is why close() has to flush.
void SocketFrameChannel::send(const QByteArray &frame)
{
    if (destroyed_ || socket_->state() != QAbstractSocket::ConnectedState)
        throw StateError("The channel is closed");
    char header[4];
    qToBigEndian<quint32>(quint32(frame.size()), header);
    socket_->write(header, 4);
    socket_->write(frame);
}

QCoro::Task<void> SocketFrameChannel::close()
{
    if (destroyed_)
        co_return;
    std::weak_ptr<int> alive = alive_;
    if (socket_->bytesToWrite() > 0 && socket_->state() == QAbstractSocket::ConnectedState) {
        SharedResult<void> flushed;
        flushing_ = flushed;
        // Receiver for the two connections below: when this coroutine's frame goes, they go with
        // it.
        QObject context;
        QTcpSocket *socket = socket_;
        QObject::connect(socket, &QIODevice::bytesWritten, &context, [socket, flushed]() mutable {
            if (socket->bytesToWrite() == 0)
                flushed.setValue();
        });
        // Any change of state ends the wait too, since a connection going down may never drain its
        // queue.
        QObject::connect(socket, &QAbstractSocket::stateChanged, &context, [flushed]() mutable {
            flushed.setValue();
        });
        auto timer = clock_->schedule(flushLimit, [flushed]() mutable { flushed.setValue(); });
        // Comes after the connections because flush() may itself write the last bytes and emit
        // bytesWritten.
        socket_->flush();
        co_await flushed.wait();
    }
    // The wait may have outlived the channel; the token is a local of the coroutine and can still
    // be asked.
    if (alive.expired())
        co_return;
    destroy();
}

} // namespace kuvra
