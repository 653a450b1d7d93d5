/*
 * Tests the WebSocket client in three layers: the upgrade handshake, the frame coding, and whole
 * connections. The first two work on byte arrays alone, so they can cut the input at awkward
 * places and feed in bytes that a proper peer would not send. The connection tests run against
 * QtServer, which listens on a local port and records the messages and pongs it receives. There,
 * runTask drives the client's coroutines, and spinUntil waits for effects that show up on the
 * server's side.
 */
#include "sync/websocket_client.h"
#include "sync/websocket_frame.h"
#include "sync/websocket_handshake.h"

#include "relay/test_certificates.h"
#include "support/manual_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QWebSocket>
#include <QWebSocketServer>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;
using testing::runTask;
using testing::spinUntil;
using testing::TestCertificates;

QByteArray hex(const char *text)
{
    // fromHex skips characters that are not hex digits, so a typing error in a test vector
    // shortens the bytes instead of failing here.
    return QByteArray::fromHex(text);
}

TEST(WebSocketHandshake, AcceptOfTheRfcExample)
{
    // The key is hashed as the text it is sent as, together with the GUID fixed by RFC 6455, and
    // not as the bytes its Base64 stands for.
    EXPECT_EQ(webSocketAccept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketHandshake, RequestCarriesTheKeyAndRefusesHeaderInjection)
{
    const QByteArray request = upgradeRequest(QUrl("wss://relay.example:8443/a/v1/dial/x?q=1"),
                                              "dGhlIHNhbXBsZSBub25jZQ==", {{"authorization", "T k"}});
    // The query belongs to the request line, and Host has to name the port because 8443 is not the
    // default for wss.
    EXPECT_TRUE(request.startsWith("GET /a/v1/dial/x?q=1 HTTP/1.1\r\nHost: relay.example:8443\r\n"));
    EXPECT_TRUE(request.contains("\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"));
    EXPECT_TRUE(request.contains("\r\nauthorization: T k\r\n"));
    EXPECT_TRUE(request.endsWith("\r\n\r\n"));
    // A line break inside the value would end the header and begin one called Evil, so the builder
    // has to throw instead of writing it. The space in the name below is refused because header
    // names cannot contain one.
    EXPECT_THROW(upgradeRequest(QUrl("wss://h/"), "k", {{"authorization", "a\r\nEvil: 1"}}),
                 ArgumentError);
    EXPECT_THROW(upgradeRequest(QUrl("wss://h/"), "k", {{"bad name", "v"}}), ArgumentError);
}

TEST(WebSocketHandshake, AnswerKeepsFollowingBytesAndReportsTheStatus)
{
    const QByteArray key = "dGhlIHNhbXBsZSBub25jZQ==";
    // The answer is cut inside the word Connection. The first call has to report that it is
    // incomplete and leave the buffer as it was, because the rest is appended to the same buffer.
    QByteArray buffer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConn";
    EXPECT_FALSE(takeUpgradeAnswer(buffer));
    buffer += "ection: keep-alive, Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n"
              "\x81\x06paired";
    auto answer = takeUpgradeAnswer(buffer);
    ASSERT_TRUE(answer);
    EXPECT_NO_THROW(checkUpgradeAnswer(*answer, key));
    // Only the answer's head is taken out. What remains is the start of the frame stream: 0x81 for
    // a final text frame, 6 for its length, then the payload, which would be lost if the call
    // dropped it.
    EXPECT_EQ(buffer, "\x81\x06paired");

    struct Case {
        QByteArray answer;
        // The HTTP status the error has to carry, or nullopt when the answer is not HTTP and so
        // has none. A refused 101 still reports 101.
        std::optional<int> status;
    };
    for (const Case &c : {
             Case{"HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n", 503},
             Case{"HTTP/1.1 429 Too Many Requests\r\n\r\n", 429},
             Case{"HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: wrong\r\n\r\n",
                  101},
             Case{"HTTP/1.1 101 OK\r\nConnection: Upgrade\r\n\r\n", 101},
             Case{"SSH-2.0-OpenSSH\r\n\r\n", std::nullopt},
         }) {
        SCOPED_TRACE(c.answer.toStdString());
        // takeUpgradeAnswer removes what it reads from its argument, and the case is const, so it
        // works on a copy.
        QByteArray copy = c.answer;
        try {
            // Both calls stand inside the try, so a case passes whichever of them refuses the
            // answer, as long as the status matches.
            auto parsed = takeUpgradeAnswer(copy);
            ASSERT_TRUE(parsed);
            checkUpgradeAnswer(*parsed, key);
            ADD_FAILURE() << "accepted";
        } catch (const WebSocketError &error) {
            EXPECT_EQ(error.statusCode(), c.status);
        }
    }
    // There is no blank line in these 20000 bytes. The call must give up instead of asking for
    // more, or a peer could make the buffer grow without end.
    QByteArray endless(20000, 'a');
    EXPECT_THROW(takeUpgradeAnswer(endless), WebSocketError);
}

TEST(WebSocketFrames, TheRfcExamples)
{
    // 81 is a final text frame and 85 is the mask bit plus length 5. The mask key follows, then
    // the payload XORed with it: H is 48, and 48 xor 37 gives 7f.
    EXPECT_EQ(encodeClientFrame({true, WebSocketOpcode::Text, "Hello"}, hex("37fa213d")),
              hex("818537fa213d7f9f4d5158"));
    const QByteArray longFrame = encodeClientFrame({true, WebSocketOpcode::Binary, QByteArray(256, 'x')},
                                                   hex("00000000"));
    // A length above 125 does not fit the 7-bit field, so fe holds the mask bit plus the marker
    // 126, and 0100 gives 256 in 16 bits.
    EXPECT_EQ(longFrame.left(4), hex("82fe0100"));
    const QByteArray longerFrame = encodeClientFrame(
        {true, WebSocketOpcode::Binary, QByteArray(65536, 'x')}, hex("00000000"));
    // 65536 is one more than 16 bits can hold, so the marker becomes 127 (ff with the mask bit)
    // and eight length bytes follow.
    EXPECT_EQ(longerFrame.left(10), hex("82ff0000000000010000"));

    WebSocketFrameParser parser(1 << 20);
    WebSocketMessageAssembler assembler(1 << 20);
    std::vector<WebSocketFrame> frames;
    // Six frames make five messages: a whole text, a text split into Hel and lo with a ping
    // between the halves, then two binary frames using the 16-bit and the 64-bit length.
    const QByteArray stream = hex("810548656c6c6f") + hex("010348656c") + hex("8905") + "Hello"
                              + hex("80026c6f") + hex("827e0100") + QByteArray(256, 'y')
                              + hex("827f0000000000010000") + QByteArray(65536, 'z');
    // Pieces of 7 bytes split headers from payloads: the second piece ends right after the ping's
    // two header bytes. The stream has 65829 bytes, so the last piece is a single byte, and min
    // keeps the slice inside the stream.
    for (qsizetype i = 0; i < stream.size(); i += 7) // cut anywhere
        parser.feed(QByteArrayView(stream).sliced(i, std::min<qsizetype>(7, stream.size() - i)), frames);
    std::vector<WebSocketFrame> messages;
    for (auto &frame : frames)
        if (auto message = assembler.add(frame))
            messages.push_back(*message);
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0], (WebSocketFrame{true, WebSocketOpcode::Text, "Hello"}));
    // The ping comes out before the text it interrupted, because that text is complete only with
    // its last fragment.
    EXPECT_EQ(messages[1], (WebSocketFrame{true, WebSocketOpcode::Ping, "Hello"}));
    EXPECT_EQ(messages[2], (WebSocketFrame{true, WebSocketOpcode::Text, "Hello"}));
    EXPECT_EQ(messages[3].payload, QByteArray(256, 'y'));
    EXPECT_EQ(messages[4].payload, QByteArray(65536, 'z'));
}

TEST(WebSocketFrames, HostileFramesAreRefused)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Some cases need their bytes read closely. In "over the limit" the header announces 1048577
    // bytes and no payload follows, so the length has to be refused from the header alone. "length
    // not minimal" spends 16 bits on a length of 5. In "text that is not UTF-8", c3 opens a
    // two-byte character, but 28 cannot continue one.
    for (const Case &c : {
             Case{"masked", hex("818537fa213d7f9f4d5158")},
             Case{"reserved bit", hex("c10548656c6c6f")},
             Case{"unknown opcode", hex("830548656c6c6f")},
             Case{"long control frame", hex("897e007e") + QByteArray(126, 'p')},
             Case{"fragmented control frame", hex("0900")},
             Case{"length not minimal", hex("827e0005") + "abcde"},
             Case{"64-bit length with the top bit", hex("827f8000000000000000")},
             Case{"over the limit", hex("827f0000000000100001")},
             Case{"continuation without start", hex("800161")},
             Case{"message inside a message", hex("010161") + hex("810162")},
             Case{"text that is not UTF-8", hex("8102c328")},
             Case{"fragments over the limit", hex("027e8000") + QByteArray(32768, 'a') + hex("807e8000")
                                                  + QByteArray(32768, 'b') + hex("800161")},
         }) {
        SCOPED_TRACE(c.name);
        WebSocketFrameParser parser(65536);
        WebSocketMessageAssembler assembler(65536);
        // The parser and the assembler both run inside the expectation, so a case passes whichever
        // throws. Both are made anew for each case, so that no half-read frame or open message
        // carries over.
        EXPECT_THROW(
            {
                std::vector<WebSocketFrame> frames;
                parser.feed(c.bytes, frames);
                for (auto &frame : frames)
                    assembler.add(frame);
            },
            WebSocketError);
    }
}

// A secure Qt WebSocket server with the test certificate: an independent peer for the client.
struct QtServer {
    QWebSocketServer server{"interop", QWebSocketServer::SecureMode};
    // Declared after the server so that it is destroyed first: Qt makes each pending socket a
    // child of the server, which would otherwise delete it as well.
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    QList<QByteArray> binary;
    QList<QString> texts;
    int pongs = 0;

    QtServer()
    {
        server.setSslConfiguration(TestCertificates::get().serverConfiguration());
        // Port 0 lets the system pick a free port, which url() reads back, so tests running side
        // by side do not collide.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            std::unique_ptr<QWebSocket> socket(server.nextPendingConnection());
            socket->setOutgoingFrameSize(1000); // so that long messages come in fragments
            QObject::connect(socket.get(), &QWebSocket::binaryMessageReceived,
                             [this](const QByteArray &m) { binary.append(m); });
            QObject::connect(socket.get(), &QWebSocket::textMessageReceived,
                             [this](const QString &m) { texts.append(m); });
            QObject::connect(socket.get(), &QWebSocket::pong, [this] { ++pongs; });
            sockets.push_back(std::move(socket));
        });
    }
    QUrl url() const { return QUrl(QString("wss://127.0.0.1:%1/").arg(server.serverPort())); }
};

TEST(WebSocketClient, TalksToQtsServer)
{
    QtServer peer;
    ManualClock clock;
    WebSocketOptions options;
    // With a manual clock, keep-alive pings fall due when the test advances it and not while it
    // waits for the network.
    options.clock = &clock;
    options.tls = TestCertificates::get().clientConfiguration();
    options.pingInterval = 30s;
    auto client = runTask(WebSocketClient::open(peer.url(), {}, 15s, options));
    ASSERT_TRUE(spinUntil([&] { return !peer.sockets.empty(); }));
    QWebSocket &server = *peer.sockets.front();

    client->sendText("hello");
    client->sendBinary(QByteArray(300000, 'c'));
    ASSERT_TRUE(spinUntil([&] { return peer.binary.size() == 1; }));
    // Needs no wait of its own: the text was sent before the binary message on the same ordered
    // connection, so it has arrived by now.
    EXPECT_EQ(peer.texts, QList<QString>{"hello"});
    EXPECT_EQ(peer.binary.front(), QByteArray(300000, 'c'));

    const QByteArray longMessage(5000, 'L');
    // With outgoing frames of 1000 bytes, these 5000 bytes travel as several fragments that the
    // client has to join into one message.
    server.sendBinaryMessage(longMessage);
    server.sendTextMessage("text");
    auto first = runTask(client->messages().next());
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->text);
    EXPECT_EQ(first->data, longMessage);
    EXPECT_EQ(runTask(client->messages().next())->data, "text");

    server.ping("are you there");
    ASSERT_TRUE(spinUntil([&] { return peer.pongs == 1; }));

    // Qt answers our keep-alive pings, so the connection stays.
    for (int i = 0; i < 3; ++i) {
        // Each step equals pingInterval, so one ping falls due per round.
        clock.advance(30s);
        spinUntil([] { return false; }, 100ms); // lets the pong come back
    }
    client->sendText("still here");
    ASSERT_TRUE(spinUntil([&] { return peer.texts.size() == 2; }));

    // The code is read back on the client's side, where it is a plain number. The message stream
    // ends first, and the code and reason can be read after that.
    server.close(QWebSocketProtocol::CloseCode(4321), "bye");
    EXPECT_EQ(runTask(client->messages().next()), std::nullopt);
    EXPECT_EQ(client->closeCode(), 4321);
    EXPECT_EQ(client->closeReason(), "bye");
    EXPECT_THROW(client->sendText("late"), StateError);
    // Closing a connection that the peer has already closed must still finish.
    runTask(client->close());
}

TEST(WebSocketClient, ClosesFirstAndGetsTheAnswer)
{
    QtServer peer;
    WebSocketOptions options;
    options.tls = TestCertificates::get().clientConfiguration();
    auto client = runTask(WebSocketClient::open(peer.url(), {}, 15s, options));
    ASSERT_TRUE(spinUntil([&] { return !peer.sockets.empty(); }));
    std::optional<int> seenCode;
    QObject::connect(peer.sockets.front().get(), &QWebSocket::disconnected,
                     [&] { seenCode = peer.sockets.front()->closeCode(); });
    // A code Qt's own enum can hold: reading another one back from QWebSocket is undefined.
    runTask(client->close(1001));
    EXPECT_EQ(client->closeCode(), 1001); // echoed by the server
    EXPECT_EQ(runTask(client->messages().next()), std::nullopt);
    // The client's close can finish before the server's disconnected signal has been handled, so
    // the server's view has to be waited for.
    ASSERT_TRUE(spinUntil([&] { return seenCode.has_value(); }));
    EXPECT_EQ(seenCode, 1001);
}

TEST(WebSocketClient, RefusesPlainAndUntrustedServers)
{
    QtServer peer;
    // Gives the error's message, or "opened" if the connection came about. A failure here must
    // carry no HTTP status, because it happens before any HTTP answer.
    const auto failure = [](QUrl url, WebSocketOptions options) {
        try {
            runTask(WebSocketClient::open(url, {}, 15s, options));
        } catch (const WebSocketError &error) {
            EXPECT_FALSE(error.statusCode());
            return error.message();
        }
        return std::string("opened");
    };
    QUrl plain = peer.url();
    // The address still points at the running server, so the scheme is the only thing left to
    // refuse.
    plain.setScheme("ws");
    EXPECT_EQ(failure(plain, {}), "Only secure WebSocket (wss) addresses are accepted");

    // Without the test authority the platform's checks refuse the certificate.
    EXPECT_NE(failure(peer.url(), {}), "opened");

    // Turning peer verification off in the configuration does not switch the checks off.
    WebSocketOptions lax;
    lax.tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    EXPECT_NE(failure(peer.url(), lax), "opened");
}

} // namespace
} // namespace kuvra
