/*
 * Tests how length-prefixed frames are cut out of a byte stream and how a channel over a TCP
 * socket connects, flushes, closes, fails and is dropped. In most tests a LoopbackFrameServer
 * takes the channel's connection and hands out the far end as a LoopbackPeer, while collectFrames
 * records the frames, the end and the error that the channel delivers. The sockets move on through
 * the event loop, so the tests wait with runTask or spinUntil rather than by sleeping. Where a
 * time-out matters, a ManualClock is moved forward by hand.
 */
#include "sync/socket_channel.h"

#include "frame_collector.h"
#include "relay/loopback_frame_server.h"
#include "support/manual_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::CollectedFrames;
using testing::LoopbackFrameServer;
using testing::LoopbackPeer;
using testing::ManualClock;
using testing::runTask;
using testing::spinUntil;


// Takes ints and casts them, because a braced list of char would reject 0xff as narrowing where
// char is signed.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out.append(char(value));
    return out;
}

struct ChunkCase {
    const char *name;
    // Each chunk is one feed() to the decoder, or one piece written by the peer.
    QList<QByteArray> chunks;
    // Frames that must come out, including those completed before a stream fails.
    std::vector<QByteArray> frames;
    std::string error; // what() when the stream must fail
};

std::vector<ChunkCase> chunkCases()
{
    // A frame is a four-byte length, highest byte first, then the body: 0, 0, 0, 5 and "hello".
    // The limit is 16777216 bytes, so the length 1, 0, 0, 1 (16777217) is the first one refused,
    // and the "ok" before it is still delivered. Four bytes of 0xff must read as 4294967295; a
    // signed length would give -1 and slip under the limit.
    return {
        {"header split 1/2/1, body in two", {bytes({0}), bytes({0, 0}), bytes({5}), "he", "llo"},
         {"hello"}, {}},
        {"two frames and the first byte of a third",
         {LoopbackPeer::frame("ab") + LoopbackPeer::frame("cde") + bytes({0}),
          bytes({0, 0, 1}) + "f"},
         {"ab", "cde", "f"}, {}},
        {"empty frame, then the next header", {bytes({0, 0, 0, 0}) + LoopbackPeer::frame("z")},
         {"", "z"}, {}},
        {"oversized length after a good frame",
         {LoopbackPeer::frame("ok") + bytes({1, 0, 0, 1}) + "junk"}, {"ok"},
         "StateError: Frame of 16777217 bytes exceeds 16777216"},
        {"largest length", {bytes({0xff, 0xff, 0xff, 0xff})}, {},
         "StateError: Frame of 4294967295 bytes exceeds 16777216"},
    };
}

// Rows print by name rather than as raw bytes.
void PrintTo(const ChunkCase &row, std::ostream *out) { *out << row.name; }

class Chunking : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(Chunking, DecoderDeliversWholeFramesInOrder)
{
    const auto &c = GetParam();
    TcpFrameDecoder decoder;
    std::vector<QByteArray> frames;
    std::string error;
    // feed() adds to the caller's vector and may throw partway through a chunk, so the frames
    // found before the bad length are still there to compare.
    try {
        for (const auto &chunk : c.chunks)
            decoder.feed(chunk, frames);
    } catch (const StateError &e) {
        error = e.what();
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(error, c.error);
}

TEST_P(Chunking, ChannelDeliversWholeFramesFromAChunkingPeer)
{
    const auto &c = GetParam();
    LoopbackFrameServer server;
    CollectedFrames got;
    auto channel = runTask(SocketFrameChannel::connect("127.0.0.1", server.port(), 3s));
    // Collecting starts before the peer writes anything, so got sees the stream from its first
    // frame.
    testing::collectFrames(channel->incoming(), got);
    LoopbackPeer &peer = server.nextPeer();
    peer.writeChunks(c.chunks);
    if (c.error.empty()) {
        // Waits for at least the expected number; a surplus frame that has arrived is then caught
        // by the comparison at the end.
        ASSERT_TRUE(spinUntil([&] { return got.frames.size() >= c.frames.size(); }));
        EXPECT_FALSE(got.ended);
    } else {
        ASSERT_TRUE(spinUntil([&] { return got.ended; }));
        EXPECT_EQ(got.error, c.error);
        // A failed channel drops the connection.
        EXPECT_TRUE(peer.waitForDisconnect());
    }
    EXPECT_EQ(got.frames, c.frames);
}

INSTANTIATE_TEST_SUITE_P(Frames, Chunking, ::testing::ValuesIn(chunkCases()),
                         [](const auto &testCase) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so "header split 1/2/1, body in two" becomes
                             // header_split_1_2_1__body_in_two.
                             std::string name = testCase.param.name;
                             // The cast to unsigned char is needed because isalnum is undefined
                             // for negative values.
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(SocketFrameChannel, CarriesTheLargestFrameBothWays)
{
    LoopbackFrameServer server;
    CollectedFrames got;
    auto channel = runTask(SocketFrameChannel::connect("127.0.0.1", server.port(), 3s));
    testing::collectFrames(channel->incoming(), got);
    LoopbackPeer &peer = server.nextPeer();

    // Exactly the limit, so this size must still pass; one byte more is refused in the chunk
    // cases.
    QByteArray largest(16777216, '\0');
    // Marks the start of each 4096-byte block with its number modulo 256, so that lost or shifted
    // blocks show up in the comparison.
    for (qsizetype i = 0; i < largest.size(); i += 4096)
        largest[i] = char(i / 4096);
    peer.writeFrame(largest);
    // Also stops when the channel ends, so that a failure shows its error text at once instead of
    // running into the wait's limit.
    ASSERT_TRUE(spinUntil([&] { return !got.frames.empty() || got.ended; }));
    ASSERT_EQ(got.frames.size(), 1u) << got.error;
    // A plain comparison, since EXPECT_EQ would print both 16 MiB arrays on failure.
    EXPECT_TRUE(got.frames[0] == largest);

    // Three sends without waiting: the empty frame must neither vanish nor disturb the order
    // behind the large one.
    channel->send(largest);
    channel->send({});
    channel->send("after");
    ASSERT_TRUE(peer.waitForFrames(3));
    EXPECT_TRUE(peer.frames()[0] == largest);
    EXPECT_EQ(peer.frames()[1], QByteArray());
    EXPECT_EQ(peer.frames()[2], "after");
}

TEST(SocketFrameChannel, PeerEndsTheChannel)
{
    struct Case {
        const char *name;
        bool abrupt;
    };
    for (const Case c : {Case{"graceful", false}, Case{"abrupt", true}}) {
        SCOPED_TRACE(c.name);
        LoopbackFrameServer server;
        CollectedFrames got;
        auto channel = runTask(SocketFrameChannel::connect("127.0.0.1", server.port(), 3s));
        testing::collectFrames(channel->incoming(), got);
        LoopbackPeer &peer = server.nextPeer();
        // A whole frame and then half of the next: only the whole one may come out.
        peer.writeChunks({LoopbackPeer::frame("whole"), LoopbackPeer::frame("half").left(6)});
        if (c.abrupt)
            peer.closeAbruptly();
        else
            peer.closeGracefully();
        ASSERT_TRUE(spinUntil([&] { return got.ended; }));
        EXPECT_EQ(got.frames, std::vector<QByteArray>{"whole"});
        // A graceful end gives no error even with half a frame pending. The text after an abrupt
        // end is left open.
        if (!c.abrupt) {
            EXPECT_EQ(got.error, "");
        }
        // Once the peer has gone, send() throws, but close() must still complete.
        EXPECT_THROW(channel->send("late"), StateError);
        runTask(channel->close());
    }
}

TEST(SocketFrameChannel, CloseGivesUpFlushingAfterFiveSecondsWhenThePeerDoesNotRead)
{
    ManualClock clock;
    LoopbackFrameServer server;
    CollectedFrames got;
    auto channel = runTask(SocketFrameChannel::connect("127.0.0.1", server.port(), 3s, clock));
    testing::collectFrames(channel->incoming(), got);
    LoopbackPeer &peer = server.nextPeer();
    peer.stopReading();
    // Far more than loopback's socket buffers hold.
    const QByteArray block(4 * 1024 * 1024, 'b');
    // 16 blocks of 4 MiB make 64 MiB. send() only queues, so the loop finishes although the peer
    // reads nothing.
    for (int i = 0; i < 16; ++i)
        channel->send(block);

    bool closed = false;
    // The captures live in the lambda object, not in the coroutine, so the lambda needs a name
    // that outlives the pending close.
    auto closeAndNote = [&]() -> QCoro::Task<void> {
        co_await channel->close();
        closed = true;
    };
    auto closing = closeAndNote();
    // A condition that is never true simply runs the event loop for the given real time. The
    // manual clock stands still meanwhile, so close() must go on waiting.
    spinUntil([] { return false; }, 100ms);
    EXPECT_FALSE(closed);
    // 4900 ms is just short of the limit; the 100 ms added below bring it to exactly five seconds.
    clock.advance(4900ms);
    spinUntil([] { return false; }, 20ms);
    EXPECT_FALSE(closed);
    clock.advance(100ms);
    EXPECT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_TRUE(got.ended);
    runTask(channel->close()); // a second close does nothing
    EXPECT_THROW(channel->send("late"), StateError);
}

TEST(SocketFrameChannel, CloseFlushesQueuedFramesFirst)
{
    LoopbackFrameServer server;
    auto channel = runTask(SocketFrameChannel::connect("127.0.0.1", server.port(), 3s));
    LoopbackPeer &peer = server.nextPeer();
    const QByteArray block(2 * 1024 * 1024, 'q');
    for (int i = 0; i < 4; ++i)
        channel->send(block);
    // Nothing is awaited between the sends and the close, so 8 MiB may still be queued here; the
    // peer must get all four frames.
    runTask(channel->close());
    ASSERT_TRUE(peer.waitForFrames(4));
    EXPECT_TRUE(peer.frames()[3] == block);
}

TEST(SocketFrameChannel, ConnectFailsWithTheSocketError)
{
    quint16 deadPort;
    {
        // Takes a free port and gives it up again at the end of the block, so that nothing listens
        // there.
        LoopbackFrameServer closedAgain;
        deadPort = closedAgain.port();
    }
    try {
        runTask(SocketFrameChannel::connect("127.0.0.1", deadPort, 3s));
        FAIL() << "connected to a closed port";
    } catch (const SocketError &error) {
        EXPECT_EQ(error.message(), "Connection refused");
    }

    ManualClock clock;
    LoopbackFrameServer server;
    // The call runs up to its first wait, so the time-out is already set on the manual clock when
    // it is moved forward by the full three seconds.
    auto connecting = SocketFrameChannel::connect("127.0.0.1", server.port(), 3s, clock);
    clock.advance(3s); // before the event loop could complete the connection
    try {
        runTask(std::move(connecting));
        FAIL() << "the time-out did not end the attempt";
    } catch (const SocketError &error) {
        EXPECT_EQ(error.message(), "Connection to 127.0.0.1:" + std::to_string(server.port())
                                       + " timed out");
    }
}

TEST(SocketFrameChannel, WrapsAnOpenSocketAndKeepsBytesThatCameFirst)
{
    LoopbackFrameServer server;
    auto *socket = new QTcpSocket;
    socket->connectToHost("127.0.0.1", server.port());
    ASSERT_TRUE(socket->waitForConnected(5000));
    LoopbackPeer &peer = server.nextPeer();
    peer.writeFrame("early");
    // The bytes are in the socket's buffer before the channel exists, and their readyRead signal
    // has already gone out. The channel has to look for them itself or it would never deliver
    // "early".
    ASSERT_TRUE(spinUntil([&] { return socket->bytesAvailable() > 0; }));

    CollectedFrames got;
    SocketFrameChannel channel(socket);
    testing::collectFrames(channel.incoming(), got);
    ASSERT_TRUE(spinUntil([&] { return !got.frames.empty(); }));
    EXPECT_EQ(got.frames, std::vector<QByteArray>{"early"});
}

// Nothing queued by the constructor may run once the channel is gone (AddressSanitizer catches a
// call into the dropped channel; a plain build may pass by luck).
TEST(SocketFrameChannel, AWrappedSocketDroppedAtOnceRunsNothingLater)
{
    LoopbackFrameServer server;
    auto *socket = new QTcpSocket;
    socket->connectToHost("127.0.0.1", server.port());
    ASSERT_TRUE(socket->waitForConnected(5000));
    server.nextPeer().writeFrame("early");
    ASSERT_TRUE(spinUntil([&] { return socket->bytesAvailable() > 0; }));
    std::make_unique<SocketFrameChannel>(socket).reset(); // a read was queued for bytes that came first
    std::make_unique<SocketFrameChannel>(new QTcpSocket).reset(); // an end was queued for an unconnected socket
    // The first call delivers queued calls. Deferred deletions are not carried out by it in
    // general outside an event loop, so the second call asks for them by type.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct KeepAlive {
    // -1 means not read yet and keepAliveOf() stores -2 when getsockopt fails, so neither can pass
    // for a real setting.
    int on = -1, idle = -1, interval = -1, probes = -1;
    bool operator==(const KeepAlive &) const = default;
};

void PrintTo(const KeepAlive &k, std::ostream *out)
{
    *out << "on " << k.on << ", idle " << k.idle << " s, interval " << k.interval << " s, " << k.probes << " probes";
}

KeepAlive keepAliveOf(qintptr descriptor)
{
    KeepAlive k;
    const auto read = [&](int level, int option, int &value) {
        socklen_t length = sizeof value;
        if (::getsockopt(int(descriptor), level, option, &value, &length) != 0)
            value = -2;
    };
    read(SOL_SOCKET, SO_KEEPALIVE, k.on);
    read(IPPROTO_TCP, TCP_KEEPIDLE, k.idle);
    read(IPPROTO_TCP, TCP_KEEPINTVL, k.interval);
    read(IPPROTO_TCP, TCP_KEEPCNT, k.probes);
    return k;
}

// A peer that vanishes without closing is found by keep-alive probes, on both ends of a link.
TEST(SocketFrameChannel, TurnsOnKeepAliveOnConnectedAndAcceptedSockets)
{
    // In the order of the fields: on, 30 s idle, 10 s between probes, 3 probes. A silent peer is
    // thus given up after about 30 + 3 × 10 = 60 seconds.
    const KeepAlive expected{1, 30, 10, 3};
    LoopbackFrameServer server;
    auto connected = runTask(SocketFrameChannel::connect("127.0.0.1", server.port(), 3s));
    EXPECT_EQ(keepAliveOf(connected->socketDescriptor()), expected);

    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QTcpSocket device;
    device.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    ASSERT_TRUE(spinUntil([&] { return listener.hasPendingConnections(); }));
    // The control: an untouched socket must differ, or the checks on the channels would prove
    // nothing.
    EXPECT_NE(keepAliveOf(device.socketDescriptor()), expected) << "the system's defaults differ";
    SocketFrameChannel accepted(listener.nextPendingConnection());
    EXPECT_EQ(keepAliveOf(accepted.socketDescriptor()), expected);

    runTask(accepted.close());
    // After close() the channel no longer gives out a descriptor.
    EXPECT_EQ(accepted.socketDescriptor(), -1);
}

TEST(SocketFrameChannel, ListenerMayCloseTheChannelFromAFrame)
{
    LoopbackFrameServer server;
    auto channel = runTask(SocketFrameChannel::connect("127.0.0.1", server.port(), 3s));
    LoopbackPeer &peer = server.nextPeer();
    std::vector<QByteArray> seen;
    // Resumes inside the channel's own delivery of a frame, so the reset destroys the channel
    // further up the same call stack.
    auto listen = [&]() -> QCoro::Task<void> {
        auto frame = co_await channel->incoming().next();
        seen.push_back(*frame);
        channel.reset(); // dropped while its reader is still inside the chunk
    };
    auto listening = listen();
    // Both frames go out in one write, so "two" may already be waiting when the listener drops the
    // channel; the reader must then stop without touching the channel again.
    peer.writeRaw(LoopbackPeer::frame("one") + LoopbackPeer::frame("two"));
    ASSERT_TRUE(spinUntil([&] { return !channel; }));
    EXPECT_EQ(seen, std::vector<QByteArray>{"one"});
    // Dropping the channel without close() must still end the connection.
    EXPECT_TRUE(peer.waitForDisconnect());
}

} // namespace
} // namespace kuvra
