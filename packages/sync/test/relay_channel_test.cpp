/*
 * Runs the device's side of a relay connection against a test relay: building the address,
 * dialling or joining a meeting point, exchanging frames, and ending. A test may script the relay
 * and let a head host the point; it then dials and compares what the device received with what the
 * relay recorded in its visit. Timeouts and pings run on a ManualClock, while socket traffic needs
 * real time, so tests wait with spinUntil between clock steps. The last test hands an open channel
 * and its reader on to a second user.
 */
#include "sync/carried_on_channel.h"
#include "sync/relay_channel.h"

#include "frame_collector.h"
#include "relay/loopback_frame_server.h"
#include "relay/test_certificates.h"
#include "relay/test_relay.h"
#include "support/manual_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::CollectedFrames;
using testing::ManualClock;
using testing::RelayScript;
using testing::runTask;
using testing::spinUntil;
using testing::TestCertificates;
using testing::TestRelay;

const QString point = QString(64, 'a');

template<typename Change>
RelayScript scripted(Change change)
{
    RelayScript script;
    change(script);
    return script;
}

RelayToken token()
{
    // These parts give the header checked below: 01 02 encodes as AQI= and sig as c2ln, so the
    // value is KuvraRelayToken k1.AQI=.c2ln.
    return {"k1", QByteArray("\x01\x02", 2), QByteArray("sig")};
}

RelayOptions trusting(Clock &clock = Clock::system())
{
    RelayOptions options;
    // Options keep a pointer to the clock, not a copy, so a test's ManualClock must outlive the
    // dial and the channel made with it.
    options.clock = &clock;
    options.tls = TestCertificates::get().clientConfiguration();
    return options;
}

TEST(RelayUri, AddsTheTailWithOneSlashAndKeepsTheRest)
{
    struct Case {
        const char *base;
        const char *expected;
    };
    // The tail goes at the end of the path and before the query, so /base/?region=eu becomes
    // /base/v1/dial/p?region=eu; port and query stay as they were.
    for (const Case &c : {
             Case{"wss://relay.example", "wss://relay.example/v1/dial/p"},
             Case{"wss://relay.example/", "wss://relay.example/v1/dial/p"},
             Case{"wss://relay.example:8443/base", "wss://relay.example:8443/base/v1/dial/p"},
             Case{"wss://relay.example/base/?region=eu", "wss://relay.example/base/v1/dial/p?region=eu"},
         }) {
        EXPECT_EQ(relayUri(QUrl(c.base), "v1/dial/p").toString(), c.expected) << c.base;
    }
}

TEST(RelayChannel, PairsAndCarriesFramesBothWays)
{
    TestRelay relay;
    relay.script(point, scripted([](RelayScript &s) { s.textsAfterPaired = {"ignored text"}; }));
    auto head = relay.host(point, "/base/");
    CollectedFrames got;
    auto channel = runTask(dialRelay(relay.url("/base"), point, token(), trusting()));
    testing::collectFrames(channel->incoming(), got);
    ASSERT_TRUE(head->waitForPaired());

    const auto &visit = *relay.visits().front();
    EXPECT_EQ(visit.path, "/base/v1/dial/" + point.toUtf8());
    EXPECT_EQ(visit.authorization, "KuvraRelayToken k1.AQI=.c2ln");

    channel->send("to head");
    // An empty frame is a message of its own: the head has to count two binary messages, not one.
    channel->send({});
    head->send("to device");
    ASSERT_TRUE(head->waitForBinary(2));
    EXPECT_EQ(head->binary(), (QList<QByteArray>{"to head", ""}));
    ASSERT_TRUE(spinUntil([&] { return got.frames.size() == 1; }));
    EXPECT_EQ(got.frames, std::vector<QByteArray>{"to device"}); // the text was skipped
    // WebSocket requires a client to mask every frame it sends, so the relay must have counted
    // none without a mask.
    EXPECT_EQ(visit.unmaskedFrames, 0);

    runTask(channel->close());
    EXPECT_TRUE(got.ended);
    ASSERT_TRUE(spinUntil([&] { return visit.ended; }));
    EXPECT_EQ(visit.closeCodeFromDevice, 1000);
    EXPECT_THROW(channel->send("late"), StateError);
}

TEST(RelayChannel, JoinNeverCarriesAToken)
{
    TestRelay relay;
    auto head = relay.host(point);
    auto channel = runTask(joinAtRelay(relay.url(), point, trusting()));
    EXPECT_EQ(relay.visits().front()->path, "/v1/join/" + point.toUtf8());
    EXPECT_FALSE(relay.visits().front()->authorization);
}

TEST(RelayChannel, EndsWhenTheHeadLeaves)
{
    TestRelay relay;
    auto head = relay.host(point);
    CollectedFrames got;
    auto channel = runTask(dialRelay(relay.url(), point, std::nullopt, trusting()));
    testing::collectFrames(channel->incoming(), got);
    EXPECT_FALSE(relay.visits().front()->authorization);
    head->send("last");
    // The frame sent just before the close has to arrive ahead of the end, and a head that leaves
    // this way ends the stream without an error.
    head->close();
    ASSERT_TRUE(spinUntil([&] { return got.ended; }));
    EXPECT_EQ(got.frames, std::vector<QByteArray>{"last"});
    EXPECT_EQ(got.error, "");
}

// One way for a dial to fail and what RelayUnavailable must say about it. message is without the
// class name, which the check puts in front; headWaits false leaves the meeting point with no
// host.
struct Outcome {
    const char *name;
    RelayScript script;
    bool headWaits;
    std::string message;
    bool reached;
    // Set for the statuses 503 and 429; 404 is a refusal too, but not one that means busy.
    bool busy;
};

TEST(RelayChannel, EveryWayOfNotPairing)
{
    const std::vector<Outcome> outcomes = {
        {"503", scripted([](RelayScript &s) { s.refuseWith = 503; }), true, "The WebSocket upgrade was refused with status 503", true, true},
        {"429", scripted([](RelayScript &s) { s.refuseWith = 429; }), true, "The WebSocket upgrade was refused with status 429", true, true},
        {"404", scripted([](RelayScript &s) { s.refuseWith = 404; }), true, "The WebSocket upgrade was refused with status 404", true, false},
        {"no head", {}, false, "No head at the meeting point", true, false},
        {"8818", scripted([](RelayScript &s) { s.closeWith = 8818; }), true, "Another head hosts this join point", true, false},
        {"other code", scripted([](RelayScript &s) { s.closeWith = 4001; }), true, "Not paired", true, false},
        {"other first text", scripted([](RelayScript &s) { s.firstText = "welcome"; }), true, "Not paired", true, false},
    };
    for (const auto &o : outcomes) {
        SCOPED_TRACE(o.name);
        TestRelay relay;
        relay.script(point, o.script);
        std::unique_ptr<testing::RelayHead> head;
        if (o.headWaits)
            head = relay.host(point);
        // The outcome must not depend on the token, so each relay is dialled twice;
        // visits().back() below is the visit of the current dial.
        for (bool withToken : {true, false}) {
            try {
                auto dialling = dialRelay(relay.url(), point,
                                          withToken ? std::optional(token()) : std::nullopt,
                                          trusting());
                runTask(std::move(dialling));
                ADD_FAILURE() << "paired";
            } catch (const RelayUnavailable &failure) {
                EXPECT_EQ(std::string(failure.what()), "RelayUnavailable: " + o.message);
                EXPECT_EQ(failure.reachedRelay(), o.reached);
                EXPECT_EQ(failure.busy(), o.busy);
            }
            const auto &visit = *relay.visits().back();
            EXPECT_EQ(visit.authorization.has_value(), withToken);
        }
    }
}

TEST(RelayChannel, SilentRelayIsNotPairedAfterFifteenSeconds)
{
    ManualClock clock;
    TestRelay relay;
    relay.script(point, scripted([](RelayScript &s) { s.silent = true; }));
    bool done = false;
    std::string message;
    bool reached = false;
    // The coroutine reads its captures through this lambda object, so the lambda has to stay alive
    // until the task is done; a temporary would leave them dangling.
    auto dial = [&]() -> QCoro::Task<void> {
        try {
            co_await dialRelay(relay.url(), point, token(), trusting(clock));
        } catch (const RelayUnavailable &failure) {
            message = failure.message();
            reached = failure.reachedRelay();
        }
        done = true;
    };
    auto dialling = dial();
    ASSERT_TRUE(relay.waitForVisits(1));
    // A condition that is never met just lets 50 ms of real time go by, so that the dial reaches
    // its wait for the pairing text before the manual clock moves.
    spinUntil([] { return false; }, 50ms);
    clock.advance(14999ms);
    spinUntil([] { return false; }, 20ms);
    EXPECT_FALSE(done);
    // 14999 ms left the dial waiting; this one brings the total to the full 15000 ms. The relay
    // had taken the upgrade, so it counts as reached.
    clock.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(message, "Not paired");
    EXPECT_TRUE(reached);
}

TEST(RelayChannel, UnreachableRelayIsNeitherReachedNorBusy)
{
    quint16 deadPort;
    {
        // Borrows a port from a relay that is gone by the end of the block, so that nothing
        // listens there when the dial comes.
        TestRelay gone;
        deadPort = gone.port();
    }
    const auto failure = [](QUrl url, RelayOptions options) -> RelayUnavailable {
        try {
            runTask(dialRelay(url, point, token(), options));
        } catch (const RelayUnavailable &refusal) {
            return refusal;
        }
        // Returned when the dial pairs after all: reached and busy are both true, so the checks
        // below fail rather than pass by accident.
        return RelayUnavailable("paired", true, true);
    };
    const auto refused = failure(QUrl(QString("wss://127.0.0.1:%1/").arg(deadPort)), trusting());
    EXPECT_EQ(refused.message(), "Connection refused");
    EXPECT_FALSE(refused.reachedRelay());
    EXPECT_FALSE(refused.busy());

    TestRelay relay;
    // Default options lack the test certificates, so the TLS handshake is turned down and the
    // relay does not count as reached although it is running.
    const auto untrusted = failure(relay.url(), RelayOptions{});
    EXPECT_FALSE(untrusted.reachedRelay());
    QUrl plain = relay.url();
    plain.setScheme("ws");
    const auto notSecure = failure(plain, trusting());
    EXPECT_EQ(notSecure.message(), "Only secure WebSocket (wss) addresses are accepted");
    EXPECT_FALSE(notSecure.reachedRelay());

    // A server that takes the connection and never speaks: the 15 seconds to open run out.
    ManualClock clock;
    testing::LoopbackFrameServer mute;
    auto dialling = dialRelay(QUrl(QString("wss://127.0.0.1:%1/").arg(mute.port())), point,
                              token(), trusting(clock));
    mute.nextPeer();
    clock.advance(15s);
    try {
        runTask(std::move(dialling));
        ADD_FAILURE() << "opened";
    } catch (const RelayUnavailable &timedOut) {
        EXPECT_EQ(timedOut.message(), "Opening the WebSocket timed out");
        // The connection was taken, yet without a completed opening the relay is not reached;
        // TokenWallet puts a token back on this value.
        EXPECT_FALSE(timedOut.reachedRelay());
        EXPECT_FALSE(timedOut.busy());
    }
}

TEST(RelayChannel, PingsEveryThirtySeconds)
{
    ManualClock clock;
    TestRelay relay;
    auto head = relay.host(point);
    auto channel = runTask(dialRelay(relay.url(), point, token(), trusting(clock)));
    const auto &visit = *relay.visits().front();
    clock.advance(29s);
    spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(visit.pings, 0);
    clock.advance(1s);
    ASSERT_TRUE(spinUntil([&] { return visit.pings == 1; }));
    spinUntil([] { return false; }, 50ms); // the pong comes back
    // The wait above matters: with the pong still outstanding, the next 30 seconds would end the
    // channel, as the test after this one shows.
    clock.advance(30s);
    ASSERT_TRUE(spinUntil([&] { return visit.pings == 2; }));
}

TEST(RelayChannel, RelayThatStopsAnsweringPingsEndsTheChannel)
{
    ManualClock clock;
    TestRelay relay;
    relay.script(point, scripted([](RelayScript &s) { s.answerPings = false; }));
    auto head = relay.host(point);
    CollectedFrames got;
    auto channel = runTask(dialRelay(relay.url(), point, token(), trusting(clock)));
    testing::collectFrames(channel->incoming(), got);
    clock.advance(30s);
    ASSERT_TRUE(spinUntil([&] { return relay.visits().front()->pings == 1; }));
    // The missing pong is noticed when the next ping falls due, so the channel ends 60 seconds
    // after it opened.
    clock.advance(30s);
    ASSERT_TRUE(spinUntil([&] { return got.ended; }));
    EXPECT_EQ(got.error, "WebSocketError: The server did not answer the ping");
}

TEST(RelayChannel, PassesOnWhatTheRelayDoesToMessages)
{
    struct Case {
        RelayScript::Fault fault;
        int index;
        std::vector<QByteArray> expected;
    };
    // The index counts messages from zero. Replay of 0 sends a again after b, Duplicate of 1 sends
    // b twice, Drop of 1 loses b; the channel delivers the result as it comes and repairs nothing.
    for (const Case &c : {
             Case{RelayScript::Fault::Replay, 0, {"a", "b", "a", "c"}},
             Case{RelayScript::Fault::Duplicate, 1, {"a", "b", "b", "c"}},
             Case{RelayScript::Fault::Drop, 1, {"a", "c"}},
         }) {
        TestRelay relay;
        relay.script(point, scripted([&](RelayScript &s) { s.fault = c.fault; s.faultIndex = c.index; }));
        auto head = relay.host(point);
        CollectedFrames got;
        auto channel = runTask(dialRelay(relay.url(), point, token(), trusting()));
        testing::collectFrames(channel->incoming(), got);
        for (const char *message : {"a", "b", "c"})
            head->send(message);
        ASSERT_TRUE(spinUntil([&] { return got.frames.size() >= c.expected.size(); }));
        // The wait above stops at the expected count; these 20 ms give a surplus frame time to
        // show up.
        spinUntil([] { return false; }, 20ms);
        EXPECT_EQ(got.frames, c.expected);
    }
}

} // namespace
} // namespace kuvra

namespace kuvra {
namespace {

TEST(CarriedOnChannel, ContinuesWhereTheFirstReaderStopped)
{
    TestRelay relay;
    auto head = relay.host(point);
    std::unique_ptr<FrameChannel> channel = runTask(joinAtRelay(relay.url(), point, trusting()));
    auto reader = std::make_unique<FrameReader>(channel->incoming(), Clock::system());
    head->send("joining");
    head->send("first for the next protocol"); // arrives before anyone asks for it
    EXPECT_EQ(runTask(reader->next(30s)).frame, "joining");

    // Ownership of both moves here. The reader may already hold the second message, so reading the
    // channel afresh without it could lose that message.
    CarriedOnChannel carried(std::move(channel), std::move(reader));
    CollectedFrames got;
    testing::collectFrames(carried.incoming(), got);
    head->send("second");
    ASSERT_TRUE(spinUntil([&] { return got.frames.size() == 2; }));
    EXPECT_EQ(got.frames, (std::vector<QByteArray>{"first for the next protocol", "second"}));

    carried.send("from the device");
    ASSERT_TRUE(head->waitForBinary(1));
    EXPECT_EQ(head->binary().front(), "from the device");

    runTask(carried.close());
    EXPECT_TRUE(got.ended);
    EXPECT_EQ(got.error, "");
    ASSERT_TRUE(spinUntil([&] { return relay.visits().front()->ended; }));
}

} // namespace
} // namespace kuvra
