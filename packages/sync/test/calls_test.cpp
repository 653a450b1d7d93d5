/*
 * Drives CallClient against a test Head and checks both ends: what the caller gets, and which
 * frames, numbers and signatures the Head received. In the fixture tests connect() comes before
 * any call, since it opens the session, builds the client and picks up the Head's side of the same
 * connection. runTask drives one coroutine to its result, while watch and collectNotices write
 * into variables of the test and spinUntil waits for those to change. The Head's script picks the
 * answer to a call, so it is set before that call is made. The last test goes the same way without
 * the fixture, directly and through a relay.
 */
#include "sync/calls.h"

#include "head/test_head.h"
#include "relay/test_relay.h"
#include "session_helpers.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/scripted_random.h"
#include "sync/bytes.h"
#include "sync/canonical_json.h"
#include "sync/crypto_util.h"
#include "sync/errors.h"
#include "sync/session.h"
#include "sync/signing.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::CallAnswer;
using testing::HeadConnection;
using testing::ManualClock;
using testing::openAtRelay;
using testing::openOverTcp;
using testing::ReceivedCall;
using testing::runTask;
using testing::ScriptedRandom;
using testing::spinUntil;
using testing::TestCompany;
using testing::TestHead;
using testing::TestRelay;

// Built once, on first use, and then shared, so that the Head, the sessions and the signers all
// work with the same keys and device ids.
const TestCompany &company()
{
    static const TestCompany instance;
    return instance;
}

std::shared_ptr<DeviceSigner> ownerSigner()
{
    return std::make_shared<P256SoftwareKey>(company().owner.key);
}

// Signs other bytes than it is given: one byte of the signed data differs from what the Head
// rebuilds.
class TamperingSigner final : public DeviceSigner {
public:
    QString deviceId() const override { return key_.deviceId(); }
    QByteArray publicKey() const override { return key_.publicKey(); }
    QCoro::Task<QByteArray> sign(QByteArray message) override
    {
        // The third byte from the end is the last '=' of the nonce, because the signed object ends
        // in =="} and "n" is its last member. Flipping the low bit makes it '<', so the signature
        // is well formed but covers another text.
        message[message.size() - 3] = char(message[message.size() - 3] ^ 0x01);
        co_return signP256Deterministic(key_.privateScalar(), message);
    }

private:
    P256SoftwareKey key_ = company().owner.key;
};

// Signs only once the test opens the gate, as a key that takes its time would.
class GatedSigner final : public DeviceSigner {
public:
    QString deviceId() const override { return key_.deviceId(); }
    QByteArray publicKey() const override { return key_.publicKey(); }
    QCoro::Task<QByteArray> sign(QByteArray message) override
    {
        auto waiting = gate.wait();
        co_await std::move(waiting);
        co_return signP256Deterministic(key_.privateScalar(), message);
    }

    // Public so that the test can open it with setValue(); until then sign() stays suspended and
    // the command that asked for the signature waits with it.
    SharedResult<void> gate;

private:
    P256SoftwareKey key_ = company().owner.key;
};

class RefusingSigner final : public DeviceSigner {
public:
    QString deviceId() const override { return company().owner.id(); }
    QByteArray publicKey() const override { return company().owner.key.publicKey(); }
    QCoro::Task<QByteArray> sign(QByteArray) override
    {
        throw StateError("The key cannot sign");
        // Never reached, but a co_return is what makes this function a coroutine. Without it the
        // error would leave sign() at the call itself instead of coming out of the awaited task.
        co_return {};
    }
};

// How one call ended, filled in when it does.
struct Outcome {
    bool done = false;
    Json value;
    std::optional<CallFailed> failure;
};

// Turns the end of a call into plain data that a test can poll. Only CallFailed is caught, so a
// call that ends with another exception leaves done false. The Outcome has to outlive the task,
// which writes through the pointer.
QCoro::Task<void> watch(QCoro::Task<Json> call, Outcome *out)
{
    try {
        out->value = co_await std::move(call);
    } catch (const CallFailed &failed) {
        out->failure = failed;
    }
    // Set last, so that a test which sees done can already read the value or the failure.
    out->done = true;
}

// Gathers notices until next() gives an empty optional, which is how a broadcast tells that it has
// ended. The listener is taken by value and so lives in the coroutine itself; out and ended must
// outlive the task.
QCoro::Task<void> collectNotices(Broadcast<QSet<QString>>::Listener listener,
                                 std::vector<QSet<QString>> *out, bool *ended)
{
    while (auto notice = co_await listener.next())
        out->push_back(*notice);
    *ended = true;
}

class Calls : public ::testing::Test {
protected:
    // Can be called again within one test: the new client then replaces the old one, and
    // connection moves on to the Head's newest connection. The session is opened first, because
    // nextConnection() has to find the connection that this very session made.
    void connect(CallOptions options = {}, std::shared_ptr<DeviceSigner> signer = ownerSigner())
    {
        auto session = runTask(openOverTcp(head.port(), company()));
        client = std::make_unique<CallClient>(std::move(session), std::move(signer), options);
        connection = &head.nextConnection();
        ASSERT_TRUE(connection->waitForHandshake()) << connection->refusal().value_or("");
    }

    // Runs a call that must fail and gives its failure.
    CallFailed failureOf(QCoro::Task<Json> call)
    {
        // The task writes into this local, so the function spins until the call is over before it
        // returns.
        Outcome outcome;
        auto watching = watch(std::move(call), &outcome);
        EXPECT_TRUE(spinUntil([&] { return outcome.done; }));
        EXPECT_TRUE(outcome.failure) << "the call did not fail: " << outcome.value.dump();
        // If the call succeeded after all, the "-" placeholder keeps the test running, and it
        // matches none of the codes that the tests expect.
        return outcome.failure.value_or(CallFailed("-", "-"));
    }

    // Declared before the client, so it is destroyed after it: members go in reverse order, and
    // the client's connection still has its other end while the client is torn down.
    TestHead head{company()};
    HeadConnection *connection = nullptr;
    std::unique_ptr<CallClient> client;
};

TEST_F(Calls, ThePurposeGoesFirstAndCallsAreNumberedFromZero)
{
    connect();
    EXPECT_EQ(runTask(client->call("head.info")), (Json{{"a", Json::object()}, {"m", "head.info"}}));
    EXPECT_EQ(runTask(client->call("leave.list", {{"year", 2026}})),
              (Json{{"a", {{"year", 2026}}}, {"m", "leave.list"}}));
    // Three frames for two calls: the open frame that names the purpose has no id and uses up no
    // number, so the first call is 0 and the second is 1.
    ASSERT_TRUE(connection->waitForOpened(3));
    EXPECT_EQ(connection->opened()[0], R"({"for":"calls","t":"open"})");
    EXPECT_EQ(connection->opened()[1], R"({"a":{},"id":0,"m":"head.info","t":"call"})");
    EXPECT_EQ(connection->opened()[2], R"({"a":{"year":2026},"id":1,"m":"leave.list","t":"call"})");
}

TEST_F(Calls, AnswersBecomeValuesOrCallFailed)
{
    // An empty optional in value marks a row that must fail. A row that succeeds with null holds
    // Json(nullptr) instead, which is a present value, so the two don't mix.
    struct Case {
        const char *name;
        CallAnswer answer;
        std::optional<Json> value;   // when it succeeds
        std::string code, message;   // when it fails
    };
    // Left without a result and without an error. The caller must get null for it, just as for a
    // result that is explicitly null.
    CallAnswer withoutR;
    const std::vector<Case> cases = {
        {"t.value", CallAnswer::withResult({{"x", 1}}), Json{{"x", 1}}, {}, {}},
        {"t.absent", withoutR, Json(nullptr), {}, {}},
        {"t.null", CallAnswer::withResult(nullptr), Json(nullptr), {}, {}},
        {"t.refused", CallAnswer::withError("forbidden", "Not yours"), {}, "forbidden", "Not yours"},
        {"t.bare", CallAnswer::withError({}, {}), {}, "failed", ""},
        {"t.codeOnly", CallAnswer::withError("conflict", {}), {}, "conflict", ""},
        {"t.messageOnly", CallAnswer::withError({}, "Why not"), {}, "failed", "Why not"},
    };
    head.script = [&](const ReceivedCall &call) {
        for (const Case &c : cases)
            if (call.name == c.name)
                return c.answer;
        return CallAnswer::none();
    };
    connect();
    for (const Case &c : cases) {
        if (c.value) {
            EXPECT_EQ(runTask(client->call(c.name)), *c.value) << c.name;
            continue;
        }
        // A refusal without a code counts as "failed" and one without a message gets an empty
        // text, so callers can read both without checking whether the Head sent them.
        const CallFailed failure = failureOf(client->call(c.name));
        EXPECT_EQ(failure.code(), c.code) << c.name;
        EXPECT_EQ(failure.message(), c.message) << c.name;
        EXPECT_EQ(std::string(failure.what()), "CallFailed(" + c.code + "): " + c.message);
    }
}

TEST_F(Calls, AnswersMatchByNumberInAnyOrderAndStrayOnesChangeNothing)
{
    head.script = [](const ReceivedCall &call) {
        if (call.name == "first") {
            CallAnswer held = CallAnswer::withResult("one");
            // The answer to "first" waits until the next one goes out, so the answers arrive as 1,
            // then 0. A client that matched them by order of arrival would swap the two values.
            held.holdForNext = true;
            return held;
        }
        if (call.name == "twice") {
            CallAnswer repeated = CallAnswer::withResult("again");
            repeated.twice = true;
            return repeated;
        }
        return CallAnswer::withResult(call.name.toStdString());
    };
    connect();
    // All of these are readable JSON that answers nothing: unknown numbers, a number given as
    // text, a wrong or missing "t", or no object at all. They are skipped and the session goes on,
    // unlike the frames in AFrameItCannotReadEndsTheClient. Three of them name 0, which is the
    // number that "first" gets next.
    for (const Json &stray : {Json{{"t", "result"}, {"id", 7}, {"r", "stray"}}, Json{{"t", "error"}, {"id", 9}},
                              Json{{"t", "result"}, {"id", "0"}}, Json{{"t", "call"}, {"id", 0}, {"m", "x"}},
                              Json{{"id", 0}, {"r", 1}}, Json::array({1}), Json("text")})
        connection->sendJson(stray);

    Outcome first, second;
    auto a = watch(client->call("first"), &first);
    auto b = watch(client->call("second"), &second);
    ASSERT_TRUE(spinUntil([&] { return first.done && second.done; }));
    EXPECT_EQ(first.value, "one");
    EXPECT_EQ(second.value, "second");
    // The second copy arrives when its number no longer waits for anything. The call after it must
    // still get its own answer.
    EXPECT_EQ(runTask(client->call("twice")), "again");
    EXPECT_EQ(runTask(client->call("after")), "after");
    EXPECT_FALSE(client->closed());
}

TEST_F(Calls, ChangeNoticesReachEveryListenerAndAreDroppedWithoutOne)
{
    connect();
    connection->sendChanged({"unheard"});
    runTask(client->call("sync")); // the notice before it has been read by now

    std::vector<QSet<QString>> one, two;
    bool oneEnded = false, twoEnded = false;
    auto first = collectNotices(client->changes().listen(), &one, &oneEnded);
    auto second = collectNotices(client->changes().listen(), &two, &twoEnded);
    // Entries that are not strings are left out, so this notice carries just "leave". The next
    // two, without topics and with an empty list, still arrive as empty sets, because a notice
    // counts even when it names nothing.
    connection->sendChanged({"leave", 3, nullptr});
    connection->sendJson({{"t", "changed"}});
    connection->sendChanged(Json::array());
    ASSERT_TRUE(spinUntil([&] { return one.size() == 3 && two.size() == 3; }));
    const std::vector<QSet<QString>> expected = {{"leave"}, {}, {}};
    EXPECT_EQ(one, expected);
    EXPECT_EQ(two, expected);

    runTask(client->close());
    // Checked without spinning: close() returns only after the listeners have seen the end.
    EXPECT_TRUE(oneEnded);
    EXPECT_TRUE(twoEnded);
}

TEST_F(Calls, AFrameItCannotReadEndsTheClient)
{
    // Each of these ends the whole session, not just one call. The two "error" frames even name
    // call 0, which is waiting, yet it fails with "closed" and not with "failed", since the frame
    // as a whole is rejected.
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"not JSON", "{not json"},
        {"nested too deep", QByteArray(R"({"t":"result","id":0,"r":)") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"},
        {"topics not a list", R"({"t":"changed","topics":"leave"})"},
        {"code not a string", R"({"t":"error","id":0,"code":5})"},
        {"message not a string", R"({"t":"error","id":0,"msg":false})"},
    };
    head.script = [](const ReceivedCall &) { return CallAnswer::none(); };
    for (const auto &[name, frame] : cases) {
        connect();
        std::vector<QSet<QString>> notices;
        bool ended = false;
        auto listening = collectNotices(client->changes().listen(), &notices, &ended);
        Outcome waiting;
        auto call = watch(client->call("wait"), &waiting);
        // The Head must have received call 0 before the bad frame goes out, otherwise the test
        // would not show what happens to a call that is under way.
        ASSERT_TRUE(connection->waitForCalls(1));

        connection->sendSealed(frame);
        ASSERT_TRUE(spinUntil([&] { return waiting.done && ended; })) << name;
        ASSERT_TRUE(waiting.failure) << name;
        EXPECT_EQ(waiting.failure->code(), "closed") << name;
        EXPECT_EQ(waiting.failure->message(), "The session has ended");
        EXPECT_TRUE(client->closed());
        EXPECT_TRUE(connection->waitForEnd()) << name;
        // A client that has ended refuses new calls with the same code, so callers have one case
        // to handle whether the session ended before or during their call.
        EXPECT_EQ(failureOf(client->call("later")).code(), "closed");
    }
}

TEST_F(Calls, ACallGivesUpAfterThirtySecondsAndItsLateAnswerIsDropped)
{
    head.script = [](const ReceivedCall &call) {
        return call.name == "slow" ? CallAnswer::none() : CallAnswer::withResult("quick");
    };
    ManualClock clock;
    CallOptions options;
    options.clock = &clock;
    connect(options);
    Outcome slow;
    auto call = watch(client->call("slow"), &slow);
    ASSERT_TRUE(connection->waitForCalls(1));

    // One millisecond short of the limit nothing may happen; the next one makes it exactly 30000
    // and the call fails. The checks need no spinning, as the clock runs the due timer within
    // advance().
    clock.advance(29999ms);
    EXPECT_FALSE(slow.done);
    clock.advance(1ms);
    ASSERT_TRUE(slow.done);
    ASSERT_TRUE(slow.failure);
    EXPECT_EQ(slow.failure->code(), "failed");
    EXPECT_EQ(slow.failure->message(), "slow timed out");

    // Number 0 was given up, so this answer finds no waiting call. Numbers are not reused: the
    // next call goes out as 1 and cannot receive the late result by mistake.
    connection->sendJson({{"t", "result"}, {"id", 0}, {"r", "late"}});
    EXPECT_EQ(runTask(client->call("next")), "quick");
    EXPECT_EQ(connection->calls().back().id, 1);
    // An answered call has to take its timer along. One left behind would fire later for a call
    // that is already over.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(Calls, TheSessionEndingFailsEveryWaitingCallAndEndsTheNotices)
{
    head.script = [](const ReceivedCall &) { return CallAnswer::none(); };
    connect();
    std::vector<QSet<QString>> notices;
    bool ended = false;
    auto listening = collectNotices(client->changes().listen(), &notices, &ended);
    Outcome one, two;
    auto a = watch(client->call("one"), &one);
    auto b = watch(client->call("two"), &two);
    ASSERT_TRUE(connection->waitForCalls(2));

    connection->closeChannel();
    ASSERT_TRUE(spinUntil([&] { return one.done && two.done && ended; }));
    for (const Outcome *outcome : {&one, &two}) {
        ASSERT_TRUE(outcome->failure);
        EXPECT_EQ(std::string(outcome->failure->what()), "CallFailed(closed): The session has ended");
    }
    EXPECT_TRUE(client->closed());
    EXPECT_EQ(failureOf(client->call("three")).code(), "closed");
    EXPECT_EQ(failureOf(client->command("four", Json::object())).code(), "closed");
    // Still the two calls from before: the call and the command made after the end failed on this
    // side and never reached the Head.
    EXPECT_EQ(connection->calls().size(), 2u);
}

TEST_F(Calls, CloseReturnsOnceTheCleanUpIsDone)
{
    head.script = [](const ReceivedCall &) { return CallAnswer::none(); };
    connect();
    Outcome waiting;
    auto call = watch(client->call("wait"), &waiting);
    ASSERT_TRUE(connection->waitForCalls(1));
    // The checks on the call and the notices follow without spinning, because close() promises
    // that both are finished when it returns. Only the Head's side is waited for.
    runTask(client->close());
    EXPECT_TRUE(waiting.done);
    EXPECT_EQ(waiting.failure->code(), "closed");
    EXPECT_TRUE(client->changes().ended());
    EXPECT_TRUE(connection->waitForEnd());
}

TEST_F(Calls, DroppingTheClientEndsItsWaitingCallsAndNotices)
{
    head.script = [](const ReceivedCall &) { return CallAnswer::none(); };
    connect();
    std::vector<QSet<QString>> notices;
    bool ended = false;
    auto listening = collectNotices(client->changes().listen(), &notices, &ended);
    Outcome waiting;
    auto call = watch(client->call("wait"), &waiting);
    ASSERT_TRUE(connection->waitForCalls(1));
    // Destroying the client cannot wait as close() does, so the waiting call and the notices end a
    // little later, and the test spins until they have.
    client.reset();
    ASSERT_TRUE(spinUntil([&] { return waiting.done && ended; }));
    EXPECT_EQ(waiting.failure->code(), "closed");
    EXPECT_TRUE(connection->waitForEnd());
}

TEST_F(Calls, ACommandIsSignedOverTheCallTheTimeTheCompanyTheDeviceAndAFreshNonce)
{
    ManualClock clock;
    // Enough for two nonces of 16 bytes, both made of 'Z'. The second command therefore repeats
    // the first nonce, which the replay check below relies on.
    ScriptedRandom random(QByteArray(16, 'Z') + QByteArray(16, 'Z'));
    CallOptions options;
    options.clock = &clock;
    options.random = &random;
    connect(options);

    EXPECT_EQ(runTask(client->command("leave.request", {{"days", 2}})),
              (Json{{"a", {{"days", 2}}}, {"m", "leave.request"}}));
    ASSERT_TRUE(connection->waitForCalls(1));
    const ReceivedCall &command = connection->calls().front();
    EXPECT_TRUE(command.signatureValid);
    ASSERT_TRUE(command.cmd);
    const Json &block = *command.cmd;
    // Just the time, the nonce and the signature travel with the call. Company and device are
    // signed but not repeated here, so the Head has to fill them in from what it knows about the
    // session.
    EXPECT_EQ(block.size(), 3u) << block.dump();
    EXPECT_EQ(block.at("at"), clock.nowMs());
    EXPECT_EQ(block.at("n"), "WlpaWlpaWlpaWlpaWlpaWg==");
    // The signed bytes: the label right before the canonical object, company and device in it.
    const QByteArray signedBytes =
        R"(kuvra-sync-v1 command{"a":{"days":2},"at":1767225600000,"company":"co-test",)"
        R"("device":"owner-1","m":"leave.request","n":"WlpaWlpaWlpaWlpaWlpaWg=="})";
    // Checked against text written out by hand, so a mistake shared by the client and the test
    // Head would still show. The signature is in the padded URL alphabet.
    EXPECT_TRUE(verifyP256(company().owner.key.publicKey(), signedBytes,
                           bytes::fromBase64Url(block.at("sig").get<std::string>())));
    EXPECT_FALSE(Json::parse(command.frame.toStdString()).contains("company"));

    // The Head records nonces: the same nonce again is a replay.
    const CallFailed replayed = failureOf(client->command("leave.request", {{"days", 2}}));
    EXPECT_EQ(replayed.code(), "forbidden");
    // The flag is false for a replay as well, although time, arguments and key are the same as
    // before: it stands for the Head's whole check, nonce included.
    EXPECT_FALSE(connection->calls().back().signatureValid);
}

TEST_F(Calls, ACommandSignedOverOtherBytesIsRefusedByTheHead)
{
    connect({}, std::make_shared<TamperingSigner>());
    EXPECT_EQ(failureOf(client->command("leave.request", {{"days", 2}})).code(), "forbidden");
    ASSERT_TRUE(connection->waitForCalls(1));
    EXPECT_FALSE(connection->calls().front().signatureValid);
}

// The command starts first but has no number while its signature is pending. The call overtakes it
// and gets 0, and the command gets 1 once the gate opens, so the numbers rise in the order in
// which the frames are sent.
TEST_F(Calls, ACommandTakesItsNumberAfterSigning)
{
    auto signer = std::make_shared<GatedSigner>();
    connect({}, signer);
    Outcome command, call;
    auto a = watch(client->command("slowly.signed", Json::object()), &command);
    auto b = watch(client->call("quick"), &call);
    ASSERT_TRUE(spinUntil([&] { return call.done; }));
    signer->gate.setValue();
    ASSERT_TRUE(spinUntil([&] { return command.done; }));
    ASSERT_EQ(connection->calls().size(), 2u);
    EXPECT_EQ(connection->calls()[0].name, "quick");
    EXPECT_EQ(connection->calls()[0].id, 0);
    EXPECT_EQ(connection->calls()[1].name, "slowly.signed");
    EXPECT_EQ(connection->calls()[1].id, 1);
    EXPECT_TRUE(connection->calls()[1].signatureValid);
}

TEST_F(Calls, TheSignersFailureReachesTheCallerAndNothingIsSent)
{
    connect({}, std::make_shared<RefusingSigner>());
    // The signer's StateError comes through unchanged. failureOf would not do here, because watch
    // catches only CallFailed.
    try {
        runTask(client->command("leave.request", Json::object()));
        ADD_FAILURE() << "the command went through";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), "The key cannot sign");
    }
    runTask(client->call("after"));
    ASSERT_TRUE(connection->waitForCalls(1));
    EXPECT_EQ(connection->calls().size(), 1u);
    // The failed command used up no number, so the first call that is really sent is still 0.
    EXPECT_EQ(connection->calls().front().id, 0);
}

// The whole way, over TCP and through the relay: handshake, calls, a verified command and a
// change notice.
TEST(CallsEndToEnd, OverTcpAndThroughTheRelay)
{
    for (const bool throughRelay : {false, true}) {
        TestRelay relay;
        TestHead head(company());
        const QString point = company().secret.meetingPoint(QDateTime::currentDateTimeUtc());
        // The Head has to be at the meeting point before the client opens its session there, so
        // this comes before openAtRelay.
        if (throughRelay)
            head.hostAt(relay, point);
        auto session = throughRelay ? runTask(openAtRelay(relay, point, company()))
                                    : runTask(openOverTcp(head.port(), company()));
        CallClient client(std::move(session), ownerSigner());
        HeadConnection &connection = head.nextConnection();
        ASSERT_TRUE(connection.waitForHandshake()) << throughRelay;

        std::vector<QSet<QString>> notices;
        bool ended = false;
        // Listening starts before the Head sends its notice, since a notice without a listener is
        // dropped.
        auto listening = collectNotices(client.changes().listen(), &notices, &ended);
        EXPECT_EQ(runTask(client.call("head.info"))["m"], "head.info");
        EXPECT_EQ(runTask(client.command("leave.request", {{"days", 1}}))["m"], "leave.request");
        ASSERT_TRUE(connection.waitForCalls(2));
        EXPECT_TRUE(connection.calls()[1].signatureValid);
        connection.sendChanged({"leave"});
        ASSERT_TRUE(spinUntil([&] { return notices.size() == 1; }));
        EXPECT_EQ(notices.front(), QSet<QString>{"leave"});
        runTask(client.close());
        EXPECT_TRUE(ended);
        EXPECT_TRUE(connection.waitForEnd());
    }
}

} // namespace
} // namespace kuvra
