/*
 * Checks the device's half of the session handshake, and the sealed traffic after it, against a
 * test Head whose faults can be switched on, a bare frame server and a scripted relay. A typical
 * test starts the Head, opens a session, takes the Head's connection and waits for its handshake,
 * because the two sides finish separately. Then it compares what each side recorded or received.
 * Faults, clocks and random sources are set before the session is opened, since the handshake task
 * starts running as soon as it is called.
 */
#include "sync/session.h"

#include "frame_collector.h"
#include "head/test_head.h"
#include "relay/loopback_frame_server.h"
#include "session_helpers.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/scripted_random.h"
#include "sync/bytes.h"
#include "sync/canonical_json.h"
#include "sync/crypto_util.h"
#include "sync/errors.h"
#include "sync/socket_channel.h"

#include <gtest/gtest.h>

#include <functional>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::CollectedFrames;
using testing::DeviceSetup;
using testing::HandshakeFaults;
using testing::HeadConnection;
using testing::LoopbackFrameServer;
using testing::ManualClock;
using testing::openAtRelay;
using testing::openOverTcp;
using testing::rejectionOf;
using testing::RelayScript;
using testing::runTask;
using testing::ScriptedRandom;
using testing::spinUntil;
using testing::TestCompany;
using testing::TestHead;
using testing::TestRelay;

// Built on first use and then shared by the tests in this file. It is const, so no test can change
// the chains, keys or secret that another one relies on.
const TestCompany &company()
{
    static const TestCompany instance;
    return instance;
}

std::string b64(const QByteArray &data)
{
    return bytes::toStdString(bytes::toBase64Url(data));
}

TEST(SessionIdentity, TheLeafMustNameTheSignerAndCarryItsKey)
{
    const auto &c = company();
    auto owner = std::make_shared<P256SoftwareKey>(c.owner.key);
    EXPECT_NO_THROW(SessionIdentity(c.owner.chain, owner));

    // The last row keeps the signer's name and is signed with the root key, but certifies the key
    // made from 77. Only a comparison of the keys themselves can refuse it. All three rows must
    // end in the same message.
    const std::vector<std::pair<const char *, CertificateChain>> refused = {
        {"empty chain", {}},
        {"another device's chain", c.admin.chain},
        {"the signer's name with another key",
         {TestCompany::signedWith(c.draft(TestCompany::keyFor("owner-1", 77), DeviceRole::owner, "root", {}, "p-owner"),
                                  c.rootKey)}},
    };
    for (const auto &[name, chain] : refused) {
        try {
            SessionIdentity identity(chain, owner);
            ADD_FAILURE() << name;
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.message(), "The chain does not certify this signer") << name;
        }
    }
}

TEST(SessionPurpose, RecordsNameThePurpose)
{
    // Compared as bytes, so the order of the keys and the absence of spaces are fixed here along
    // with the values.
    EXPECT_EQ(canonicalJsonBytes(purposeRecord(SessionPurpose::calls)), R"({"for":"calls","t":"open"})");
    EXPECT_EQ(canonicalJsonBytes(purposeRecord(SessionPurpose::sync)), R"({"for":"sync","t":"open"})");
}

TEST(SecureSession, HandshakeOverTcpAuthenticatesBothSidesAndCarriesFramesBothWays)
{
    TestHead head(company());
    CollectedFrames got;
    auto session = runTask(openOverTcp(head.port(), company()));
    testing::collectFrames(session->incoming(), got);
    HeadConnection &connection = head.nextConnection();
    // The opened session only shows that the device is done. The Head's record may be read once
    // its own side has finished too; if it refused, its reason is printed.
    ASSERT_TRUE(connection.waitForHandshake()) << connection.refusal().value_or("");

    EXPECT_EQ(session->peer(), company().head.certificate());
    EXPECT_EQ(session->peerChain(), company().head.chain);
    EXPECT_EQ(connection.record().deviceChain, company().owner.chain);
    EXPECT_EQ(connection.record().generation, 0);

    runTask(session->send("to the head"));
    connection.sendSealed("to the device");
    ASSERT_TRUE(connection.waitForOpened(1));
    EXPECT_EQ(connection.opened(), std::vector<QByteArray>{"to the head"});
    ASSERT_TRUE(spinUntil([&] { return got.frames.size() == 1; }));
    EXPECT_EQ(got.frames.front(), "to the device");

    // The Head hangs up: incoming ends cleanly, and sends fail for their own caller only.
    connection.closeChannel();
    ASSERT_TRUE(spinUntil([&] { return got.ended; }));
    // An empty error next to ended is how the collector shows a clean end. A frame that cannot be
    // opened also sets ended, but leaves a text here, as TamperedFramesEndTheSession checks.
    EXPECT_EQ(got.error, "");
    EXPECT_THROW(runTask(session->send("late")), StateError);
}

TEST(SecureSession, DroppingTheSessionEndsIncomingAndHangsUp)
{
    TestHead head(company());
    CollectedFrames got;
    auto session = runTask(openOverTcp(head.port(), company()));
    testing::collectFrames(session->incoming(), got);
    HeadConnection &connection = head.nextConnection();
    ASSERT_TRUE(connection.waitForHandshake());
    // The next checks do not spin the event loop, so destroying the session must itself end
    // incoming before reset returns. The hang-up has to travel to the Head, and is therefore
    // waited for.
    session.reset();
    EXPECT_TRUE(got.ended);
    EXPECT_EQ(got.error, "");
    EXPECT_TRUE(connection.waitForEnd());
}

struct FaultCase {
    // Also becomes the last part of the test's name through the generator at the end of the table,
    // so it has to be unique and made of letters and digits, without spaces.
    const char *name;
    std::function<void(HandshakeFaults &)> fault;
    std::string expected; // the whole message, or its start when it ends in ": "
};

// Rows print by name rather than as raw bytes.
void PrintTo(const FaultCase &row, std::ostream *out) { *out << row.name; }

// Has no state of its own; TEST_P needs a fixture type through which GetParam gives the row.
class ResponderFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ResponderFaults, AreRefusedWithTheirMessageAndTheChannelIsClosed)
{
    const FaultCase &c = GetParam();
    TestHead head(company());
    // Must come before openOverTcp, because the Head may answer the hello as soon as the event
    // loop runs.
    c.fault(head.faults);
    const std::string message = rejectionOf(openOverTcp(head.port(), company()));
    // Of the rows below only FloatValue ends this way, which leaves the detail after the prefix
    // open. The other messages must match in full.
    if (c.expected.ends_with(": "))
        EXPECT_TRUE(message.starts_with(c.expected)) << message;
    else
        EXPECT_EQ(message, c.expected);
    // Throwing is not enough: a device that refuses its peer must also let go of the connection,
    // or the Head would be left waiting on it.
    EXPECT_TRUE(head.nextConnection().waitForEnd());
}

// The unhashed key and the wrong generation share one message, the same that a box of filler bytes
// gets in MalformedResponderFramesAreRefused, so the text does not tell these causes apart. The
// zero ephemeral has a message of its own: with X25519 a zero public key gives a zero shared
// secret whatever the private key is.
INSTANTIATE_TEST_SUITE_P(
    Table, ResponderFaults,
    ::testing::Values(
        FaultCase{"VersionTwo", [](HandshakeFaults &f) { f.versionTwo = true; }, "Expected hello"},
        FaultCase{"ShortEphemeral", [](HandshakeFaults &f) { f.shortEphemeral = true; }, "Bad e length"},
        FaultCase{"NoBox", [](HandshakeFaults &f) { f.noBox = true; }, "Missing box"},
        FaultCase{"ZeroEphemeral", [](HandshakeFaults &f) { f.zeroEphemeral = true; }, "Degenerate key exchange"},
        FaultCase{"ExtraKeyLeftOutOfItsTranscript", [](HandshakeFaults &f) { f.extraKeyNotHashed = true; },
                  "Peer does not hold the company secret"},
        FaultCase{"WrongSecretGeneration", [](HandshakeFaults &f) { f.wrongGeneration = true; },
                  "Peer does not hold the company secret"},
        FaultCase{"FloatValue", [](HandshakeFaults &f) { f.floatValue = true; },
                  "Malformed handshake: "},
        FaultCase{"AnotherCompany", [](HandshakeFaults &f) { f.anotherCompany = true; }, "Another company"},
        FaultCase{"BadSignature", [](HandshakeFaults &f) { f.badSignature = true; }, "Bad handshake signature"}),
    [](const ::testing::TestParamInfo<FaultCase> &test) { return std::string(test.param.name); });

// The counterpart of the ExtraKeyLeftOutOfItsTranscript row. An unknown key is no fault in itself,
// but it counts in the transcript, so the handshake fails when only one side has hashed it.
TEST(SecureSession, AnExtraKeyThatBothTranscriptsHoldIsAccepted)
{
    TestHead head(company());
    head.faults.extraKeyHashed = true;
    auto session = runTask(openOverTcp(head.port(), company()));
    EXPECT_TRUE(head.nextConnection().waitForHandshake());
}

// Responder frames the test Head would never send, written straight onto the TCP connection.
TEST(SecureSession, MalformedResponderFramesAreRefused)
{
    // Both values have the full 32 bytes, so a row that uses them gets past the length checks and
    // fails at the field it means to break.
    const std::string e = b64(QByteArray(32, '\x09'));
    const std::string n = b64(QByteArray(32, '\x05'));
    struct Case {
        std::optional<QByteArray> frame; // nothing: the responder hangs up instead
        std::string expected;
    };
    // Each row gets a little further: parsing, the object itself, t and v, then e and n, then the
    // box. A number in place of n counts as missing, while "AAAA" is a string that decodes to 3
    // bytes and so fails on length. The 40 filler bytes are longer than the 16-byte Poly1305 tag,
    // so that box fails because it does not authenticate, not because it is too short.
    const std::vector<Case> cases = {
        {std::nullopt, "Channel closed"},
        {"not json", "Malformed handshake: FormatError: "},
        {"[1]", "Malformed handshake: TypeError: "},
        {R"({"t":"hello","v":1.0})", "Expected hello"},
        {R"({"t":"auth","v":1})", "Expected hello"},
        {R"({"t":"hello","v":1})", "Missing e"},
        {QByteArray::fromStdString(R"({"t":"hello","v":1,"e":")" + e + R"(","n":7})"), "Missing n"},
        {QByteArray::fromStdString(R"({"t":"hello","v":1,"e":")" + e + R"(","n":"AAAA","box":""})"),
         "Bad n length"},
        {QByteArray::fromStdString(R"({"t":"hello","v":1,"e":"not base64","n":")" + n + R"("})"),
         "Malformed handshake: FormatError: "},
        {QByteArray::fromStdString(R"({"t":"hello","v":1,"e":")" + e + R"(","n":")" + n + R"(","box":")"
                                   + b64(QByteArray(40, '\x01')) + R"("})"),
         "Peer does not hold the company secret"},
        // About 200 KB that a hello with every field in place would have had copied and written
        // out level by level before its box was opened.
        {QByteArray::fromStdString(R"({"t":"hello","v":1,"e":")" + e + R"(","n":")" + n + R"(","box":")"
                                   + b64(QByteArray(40, '\x01')) + R"(","x":)" + std::string(100000, '[')
                                   + std::string(100000, ']') + "}"),
         "Malformed handshake: FormatError: JSON nested deeper than 64 levels"},
    };
    for (const Case &c : cases) {
        LoopbackFrameServer server;
        auto handshake = openOverTcp(server.port(), company());
        auto &peer = server.nextPeer();
        // The handshake is already running although nobody awaits it yet. Waiting for the device's
        // first frame makes sure that the reply, or the hang-up, meets a device that has sent its
        // hello and not one still connecting.
        ASSERT_TRUE(peer.waitForFrames(1));
        if (c.frame)
            peer.writeFrame(*c.frame);
        else
            peer.closeGracefully();
        const std::string message = rejectionOf(std::move(handshake));
        if (c.expected.ends_with(": "))
            EXPECT_TRUE(message.starts_with(c.expected)) << message;
        else
            EXPECT_EQ(message, c.expected) << c.frame.value_or("(hang up)").left(80).toStdString();
        EXPECT_TRUE(peer.waitForDisconnect());
    }
}

TEST(SecureSession, ADirectoryOrRevocationDecidesAboutThePeer)
{
    const auto &c = company();
    // The directory already holds head-hq, certified by the root under another key.
    CertificateDirectory otherKey(c.anchor);
    otherKey.add({c.issue(TestCompany::keyFor("head-hq", 4242), DeviceRole::head, c.rootKey)});
    // Two rows share this directory and their order matters. The revoked row runs first; the last
    // row then opens a session and expects the Head's chain to be stored here. The other way
    // round, the revoked row would meet a directory that already knows the Head.
    CertificateDirectory empty(c.anchor);

    struct Case {
        const char *name;
        // Holds plain pointers to the directories above, so those must stay alive until the loop
        // is done. The braces in the rows follow DeviceSetup: options, directory, revoked
        // provider.
        DeviceSetup setup;
        std::string expected; // empty: the session opens
    };
    const std::vector<Case> cases = {
        {"directory with another key", {{}, &otherKey, {}}, "head-hq is bound to another key"},
        {"revoked without a directory", {{}, nullptr, [] { return RevokedDevices{"head-hq"}; }},
         "head-hq is revoked"},
        {"revoked with a directory", {{}, &empty, [] { return RevokedDevices{"head-hq"}; }},
         "head-hq is revoked"},
        {"directory that learns the Head", {{}, &empty, {}}, ""},
    };
    for (const Case &test : cases) {
        TestHead head(c);
        if (test.expected.empty()) {
            auto session = runTask(openOverTcp(head.port(), c, test.setup));
            EXPECT_EQ(session->peerChain(), c.head.chain) << test.name;
            EXPECT_EQ(empty.knownChainOf("head-hq"), c.head.chain);
        } else {
            EXPECT_EQ(rejectionOf(openOverTcp(head.port(), c, test.setup)), test.expected) << test.name;
        }
    }
}

// Lets a test act while the handshake is pending, which rejectionOf cannot do as it returns only
// at the end. The optional stays empty until then, becomes "" if the session opens, and holds the
// message if it is rejected. It must outlive the task, which writes through the pointer.
QCoro::Task<void> recordRejection(QCoro::Task<std::unique_ptr<SecureSession>> handshake,
                                  std::optional<std::string> *rejection)
{
    try {
        co_await std::move(handshake);
        *rejection = "";
    } catch (const SessionRejected &rejected) {
        *rejection = rejected.message();
    }
}

TEST(SecureSession, ASilentResponderTimesOutAfterTenSecondsAndIsHungUpOn)
{
    TestHead head(company());
    head.faults.silent = true;
    ManualClock clock;
    DeviceSetup setup;
    setup.options.clock = &clock;
    std::optional<std::string> rejection;
    auto handshake = recordRejection(openOverTcp(head.port(), company(), setup), &rejection);
    HeadConnection &connection = head.nextConnection();
    // The clock may move only once the handshake has set its timer. A timer set after the advance
    // would count its ten seconds from the later time and would not fire below.
    ASSERT_TRUE(spinUntil([&] { return clock.pendingTimers() == 1; }));

    clock.advance(9999ms);
    // Gives a timer that fired too early the chance to resume the handshake; without this turn of
    // the event loop the check below could pass for the wrong reason. The limit is exact: nothing
    // at 9999 ms, the timeout at 10000 ms.
    QCoreApplication::processEvents();
    EXPECT_FALSE(rejection);
    clock.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return rejection.has_value(); }));
    EXPECT_EQ(rejection, "Handshake timeout");
    EXPECT_TRUE(connection.waitForEnd());
}

TEST(SecureSession, AFrameSentRightAfterTheHandshakeIsNotLost)
{
    TestHead head(company());
    head.faults.frameAfterAuth = true;
    auto session = runTask(openOverTcp(head.port(), company()));
    ASSERT_TRUE(head.nextConnection().waitForHandshake());
    // Incoming is first asked for here, after both sides are done, so the session has to keep a
    // frame that came in before anyone was reading.
    auto next = session->incoming().next();
    EXPECT_EQ(runTask(std::move(next)), TestHead::earlyFrame);
}

// Injected randomness on both sides and the fixed company make every byte of a handshake the
// same in every run. The values below were worked out apart from this code, from the same seeds
// and fixed scalars, with another library's X25519, P-256 (RFC 6979, low s), ChaCha20-Poly1305,
// HKDF and SHA-256.
TEST(SecureSession, GoldenTranscript)
{
    // The device draws twice, and the order counts. The first 32 bytes make the ephemeral key,
    // whose public half is e, and the next 32 are the nonce: n in the first message is 0x22
    // repeated, in base64url. Swapping or adding a draw would change the values below.
    ScriptedRandom deviceRandom(QByteArray(32, '\x11') + QByteArray(32, '\x22'));
    ScriptedRandom headRandom(QByteArray(32, '\x33') + QByteArray(32, '\x44'));
    TestHead head(company(), Clock::system(), headRandom);
    DeviceSetup setup;
    setup.options.random = &deviceRandom;
    auto session = runTask(openOverTcp(head.port(), company(), setup));
    HeadConnection &connection = head.nextConnection();
    ASSERT_TRUE(connection.waitForHandshake());
    const auto &record = connection.record();

    const auto hex = [](const QByteArray &data) { return bytes::toHex(data).toStdString(); };
    // The first message is written out, so a mismatch shows which field changed. The second and
    // third are compared by hash and only show that something did. As these are EXPECTs, one run
    // reports every value that differs.
    EXPECT_EQ(record.message1.toStdString(),
              R"({"e":"e06Qm75__kTEZaIgA31gjuNYl9Me-XLwf3SJLLD3PxM=","n":"IiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiI=",)"
              R"("p":"liig98-ltUI=","t":"hello","v":1})");
    EXPECT_EQ(hex(hashOf({record.message2})), "4037cd57789d3b1e7cec39ffeb7adf79442cc42680e48afde4582eb93e8d7f03");
    EXPECT_EQ(hex(hashOf({record.message3})), "9b5ae47f4986caa380ea11179cc867290c61cdea68d9ea873005d413ad40213b");
    EXPECT_EQ(hex(record.h1), "7e4a5cc1eae60cce35afc9d981e912d93bbb444a5ec6204757292ed3a7c515df");
    EXPECT_EQ(hex(record.h2), "adfd82066480d4c37179ec847b83e637134166c6a87efc719f7573f800df46db");
    EXPECT_EQ(hex(record.responderBoxKey), "9a8434421249901a7d63d29933054d7551dd0d1246db6b38d3e942c6b0d094ea");
    EXPECT_EQ(hex(record.initiatorBoxKey), "53147a28e0c65f2eedfc5bf9842546c8d4f72133ffc463f75147e30671307a00");
    EXPECT_EQ(hex(record.h3), "6662eeb040d9e6fff95b60a9204341624479cd57cd2bd39a44c3434f08860aa8");
    EXPECT_EQ(hex(record.h4), "5bef3135db7adb50fbcc016e42131ea5bbc073375dc2f58072f48a7e6dd05a70");
    EXPECT_EQ(hex(record.initiatorToResponderKey), "c68d9bf054432eb388503891230f7a7f4fd84331d3c695fdb8a6cf2535ea9f0f");
    EXPECT_EQ(hex(record.responderToInitiatorKey), "269645818cbf953bbc8859d90fb91627d1f0eb007e591e796e24520a48709b70");

    // The device's own keys: its first frame is exactly the seal under the pinned key and
    // counter 0, and it opens what the Head sealed under the other pinned key and counter 0.
    runTask(session->send("first"));
    ASSERT_TRUE(connection.waitForOpened(1));
    EXPECT_EQ(connection.rawFrames().front(),
              seal(bytes::fromHex("c68d9bf054432eb388503891230f7a7f4fd84331d3c695fdb8a6cf2535ea9f0f"), counterNonce(0), "first"));
    // Sealed here in the test and sent as it is, so the Head's own sealing plays no part in what
    // the device must open.
    connection.sendRaw(seal(bytes::fromHex("269645818cbf953bbc8859d90fb91627d1f0eb007e591e796e24520a48709b70"), counterNonce(0), "back"));
    auto next = session->incoming().next();
    EXPECT_EQ(runTask(std::move(next)), "back");
}

TEST(SecureSession, SendsLeaveInCallOrderWithCountersFromZero)
{
    TestHead head(company());
    auto session = runTask(openOverTcp(head.port(), company()));
    HeadConnection &connection = head.nextConnection();
    ASSERT_TRUE(connection.waitForHandshake());
    // None of the three is awaited before the next is called, so they are pending together.
    // Awaiting each in turn would force the order that this test has to prove.
    auto first = session->send("zero");
    auto second = session->send("one");
    auto third = session->send("two");
    ASSERT_TRUE(connection.waitForOpened(3));
    const QByteArray key = connection.record().initiatorToResponderKey;
    const std::vector<QByteArray> expected = {"zero", "one", "two"};
    // A sealed frame opens only under the nonce it was sealed with, so "one" opening with counter
    // 1 proves both its place and its number.
    for (std::uint64_t counter = 0; counter < 3; ++counter)
        EXPECT_EQ(open(key, connection.rawFrames()[counter], counterNonce(counter)), expected[counter]);
    // Awaited at the end so that a send that failed throws into the test instead of going
    // unnoticed.
    runTask(std::move(first));
    runTask(std::move(second));
    runTask(std::move(third));
}

TEST(SecureSession, CloseSendsWhatWasQueuedBeforeItThenHangsUp)
{
    TestHead head(company());
    auto session = runTask(openOverTcp(head.port(), company()));
    HeadConnection &connection = head.nextConnection();
    ASSERT_TRUE(connection.waitForHandshake());
    auto first = session->send("one");
    auto second = session->send("two");
    runTask(session->close());
    ASSERT_TRUE(connection.waitForEnd());
    EXPECT_EQ(connection.opened(), (std::vector<QByteArray>{"one", "two"}));
    // Shows that the Head's connection ended because the device hung up, not because the Head
    // refused a frame.
    EXPECT_EQ(connection.refusal(), std::nullopt);
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_THROW(runTask(session->send("after close")), StateError);
}

// The relay (or anyone on the way) replays, drops or reorders a sealed frame: the device cannot
// open it, reports it once on incoming, and hangs up.
TEST(SecureSession, TamperedFramesEndTheSession)
{
    struct Case {
        const char *name;
        RelayScript::Fault fault; // on the relay's messages toward the device; 0 is the hello
        bool reorder;             // the Head swaps its two frames itself
        std::vector<QByteArray> delivered;
    };
    // The frames "a" and "b" carry counters 0 and 1. If "a" is dropped or overtaken, "b" arrives
    // while the device still expects counter 0, so nothing is delivered. The replay row expects
    // both frames first, and the error from the repeated one after them.
    const std::vector<Case> cases = {
        {"replayed", RelayScript::Fault::Replay, false, {"a", "b"}},
        {"dropped", RelayScript::Fault::Drop, false, {}},
        {"reordered", RelayScript::Fault::None, true, {}},
    };
    for (const Case &c : cases) {
        TestRelay relay;
        // Worked out once from the current time and used for the script, the Head and the device
        // alike. A second call could fall in another period and give a different point, and the
        // two sides would not meet.
        const QString point = company().secret.meetingPoint(QDateTime::currentDateTimeUtc());
        RelayScript script;
        script.fault = c.fault;
        // Message 0 is the Head's hello, so 1 is the first sealed frame and the handshake itself
        // goes through untouched.
        script.faultIndex = 1;
        relay.script(point, script);
        TestHead head(company());
        head.hostAt(relay, point);
        CollectedFrames got;
        auto session = runTask(openAtRelay(relay, point, company()));
        testing::collectFrames(session->incoming(), got);
        HeadConnection &connection = head.nextConnection();
        ASSERT_TRUE(connection.waitForHandshake()) << c.name;

        if (c.reorder) {
            // Sealing takes the next counter at once, apart from sending, so "a" gets 0 and "b"
            // gets 1 whatever order they leave in. Once "b" has failed the session is over, and
            // "a" is not delivered either, though its counter would have fitted.
            const QByteArray a = connection.sealNext("a");
            const QByteArray b = connection.sealNext("b");
            connection.sendRaw(b);
            connection.sendRaw(a);
        } else {
            connection.sendSealed("a");
            connection.sendSealed("b");
        }
        ASSERT_TRUE(spinUntil([&] { return got.ended; })) << c.name;
        EXPECT_EQ(got.frames, c.delivered) << c.name;
        // The collector puts the error's type before its message. The reason after "Bad frame: "
        // is left open, since the rows need not share it.
        EXPECT_TRUE(got.error.starts_with("SessionRejected: Bad frame: ")) << got.error;
        EXPECT_TRUE(connection.waitForEnd()) << c.name;
        EXPECT_THROW(runTask(session->send("after")), StateError);
    }
}

} // namespace
} // namespace kuvra
