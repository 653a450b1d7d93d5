#include "head_link/shell_link.h"

#include "head_link/head_link.h"

#include "fixtures/test_company.h"
#include "head/test_head.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "sync/bytes.h"
#include "sync/errors.h"
#include "sync/socket_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <string>
#include <vector>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::CallAnswer;
using testing::HeadConnection;
using testing::ManualClock;
using testing::ReceivedCall;
using testing::runTask;
using testing::spinUntil;
using testing::TestCompany;
using testing::TestHead;

const TestCompany &company()
{
    static const TestCompany instance;
    return instance;
}

quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The test clock, counting the link's retry timers: how many were ever armed and how many are
// pending now. Nothing else in the link waits 15 seconds.
class RetryCountingClock final : public Clock {
public:
    ManualClock manual;
    int armed = 0;
    std::shared_ptr<int> pending = std::make_shared<int>(0);

    std::int64_t nowMs() const override { return manual.nowMs(); }
    std::unique_ptr<ScheduledTimer> schedule(std::chrono::milliseconds delay,
                                             std::function<void()> callback) override
    {
        auto timer = manual.schedule(delay, std::move(callback));
        if (delay != ShellLink::retryDelay)
            return timer;
        ++armed;
        return std::make_unique<Counted>(std::move(timer), pending);
    }

private:
    struct Counted final : ScheduledTimer {
        Counted(std::unique_ptr<ScheduledTimer> inner, std::shared_ptr<int> count)
            : inner(std::move(inner)), count(std::move(count))
        {
            ++*this->count;
        }
        ~Counted() override { --*count; }
        std::unique_ptr<ScheduledTimer> inner;
        std::shared_ptr<int> count;
    };
};

// Hands the link whatever addresses the test puts in, counting how often it is asked: once per
// connection attempt.
class CountingLocator final : public HeadLocator {
public:
    QList<HeadCandidate> candidates;
    int finds = 0;
    int stops = 0;

    QCoro::Task<QList<HeadCandidate>> find() override
    {
        ++finds;
        co_return QList<HeadCandidate>(candidates);
    }
    QCoro::Task<void> stop() override
    {
        ++stops;
        co_return;
    }
};

QList<RelayToken> tokensOf(int count, int first = 0)
{
    QList<RelayToken> tokens;
    for (int i = first; i < first + count; ++i)
        tokens.append({QStringLiteral("t-%1").arg(i), QByteArray(16, char(i)), QByteArray(32, char(i + 1))});
    return tokens;
}

// One call's outcome: its answer, or its failure as "Name: message".
struct Outcome {
    bool done = false;
    Json answer;
    std::string failure;
};

QCoro::Task<void> callInto(ShellLink &link, QString name, Json arguments, Outcome &outcome)
{
    try {
        auto calling = link.call(std::move(name), std::move(arguments));
        outcome.answer = co_await calling;
    } catch (const std::exception &error) {
        outcome.failure = error.what();
    }
    outcome.done = true;
}

QString textOf(const QSet<QString> &topics)
{
    QStringList names(topics.begin(), topics.end());
    names.sort();
    return "{" + names.join(",") + "}";
}

// Writes every announcement into one log, in the order they arrive.
QCoro::Task<void> recordConnection(Broadcast<bool>::Listener listener, QStringList &log)
{
    while (true) {
        auto next = listener.next();
        const std::optional<bool> up = co_await next;
        if (!up)
            break;
        log.append(*up ? "up" : "down");
    }
    log.append("connection ended");
}

QCoro::Task<void> recordChanges(Broadcast<QSet<QString>>::Listener listener, QStringList &log)
{
    while (true) {
        auto next = listener.next();
        const std::optional<QSet<QString>> topics = co_await next;
        if (!topics)
            break;
        log.append(textOf(*topics));
    }
}

QCoro::Task<void> recordTopic(TopicChanges changes, QStringList &log)
{
    while (true) {
        auto next = changes.next();
        const std::optional<QSet<QString>> topics = co_await next;
        if (!topics)
            break;
        log.append(textOf(*topics));
    }
}

// A shell link of the owner's device over a locator the test controls, on the counting clock.
struct Rig {
    RetryCountingClock clock;
    TestHead head{company()};
    std::shared_ptr<CountingLocator> locator = std::make_shared<CountingLocator>();
    QList<DeviceEnrolment> stored;
    QList<QList<RelayToken>> walletChanges;
    std::unique_ptr<ShellLink> shell;

    explicit Rig(QList<RelayToken> tokens = tokensOf(5), bool headUp = true)
    {
        if (headUp)
            locator->candidates = {{"127.0.0.1", head.port()}};
        else
            locator->candidates = {{"127.0.0.1", closedPort()}};
        HeadLinkOptions options;
        options.clock = &clock;
        options.locators = QList<std::shared_ptr<HeadLocator>>{locator};
        options.tokens = TokenWallet(std::move(tokens), [this](QList<RelayToken> held) {
            walletChanges.append(held);
        });
        const TestCompany &c = company();
        auto link = std::make_unique<HeadLink>(std::make_shared<P256SoftwareKey>(c.owner.key),
                                               DeviceEnrolment(c.owner.chain, c.anchor, c.secret, {}),
                                               std::move(options));
        shell = std::make_unique<ShellLink>(
            std::move(link), [this](DeviceEnrolment enrolment) { stored.append(enrolment); },
            ShellLinkOptions{&clock});
    }

    void pointAtHead() { locator->candidates = {{"127.0.0.1", head.port()}}; }

    // The calls the Head received by that name, over every connection so far.
    static std::vector<ReceivedCall> named(const HeadConnection &connection, const QString &name)
    {
        std::vector<ReceivedCall> found;
        std::copy_if(connection.calls().begin(), connection.calls().end(), std::back_inserter(found),
                     [&](const ReceivedCall &call) { return call.name == name; });
        return found;
    }
};

TEST(ShellLink, CallersThatComeWhileConnectingShareOneConnection)
{
    Rig rig;
    std::vector<Outcome> outcomes(10);
    std::vector<QCoro::Task<void>> calls;
    for (int i = 0; i < 10; ++i)
        calls.push_back(callInto(*rig.shell, "people.list", Json{{"i", i}}, outcomes[std::size_t(i)]));
    ASSERT_TRUE(spinUntil([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome &o) { return o.done; });
    }));

    EXPECT_EQ(rig.locator->finds, 1);
    EXPECT_EQ(rig.head.connectionCount(), 1u);
    EXPECT_TRUE(rig.shell->connected());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(outcomes[std::size_t(i)].failure, "");
        EXPECT_EQ(outcomes[std::size_t(i)].answer, (Json{{"m", "people.list"}, {"a", {{"i", i}}}}));
    }
    EXPECT_EQ(Rig::named(rig.head.nextConnection(), "people.list").size(), 10u);

    // A later call goes over the same client.
    runTask(rig.shell->call("people.list"));
    EXPECT_EQ(rig.head.connectionCount(), 1u);
    EXPECT_EQ(rig.locator->finds, 1);
}

TEST(ShellLink, AFailedAttemptFailsEveryWaiterAlikeAndArmsOneRetry)
{
    Rig rig(tokensOf(5), false);
    std::vector<Outcome> outcomes(10);
    std::vector<QCoro::Task<void>> calls;
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        calls.push_back(callInto(*rig.shell, "people.list", Json::object(), outcomes[i]));
    ASSERT_TRUE(spinUntil([&] { return outcomes.back().done; }));

    EXPECT_EQ(rig.locator->finds, 1);
    const std::string failure = outcomes.front().failure;
    EXPECT_EQ(failure.rfind("SocketError: ", 0), 0u) << failure;
    for (const Outcome &outcome : outcomes)
        EXPECT_EQ(outcome.failure, failure);
    EXPECT_EQ(rig.clock.armed, 1);
    EXPECT_EQ(*rig.clock.pending, 1);
    EXPECT_FALSE(rig.shell->connected());

    // Another failing call before the timer fires tries again but arms nothing more.
    EXPECT_FALSE(runTask(rig.shell->reconnect()));
    EXPECT_EQ(rig.locator->finds, 2);
    EXPECT_EQ(rig.clock.armed, 1);

    // The timer's own failed try arms the next one.
    rig.clock.manual.advance(ShellLink::retryDelay);
    ASSERT_TRUE(spinUntil([&] { return rig.clock.armed == 2; }));
    EXPECT_EQ(rig.locator->finds, 3);
    EXPECT_EQ(*rig.clock.pending, 1);

    // Once the Head is there, the next timer connects and nothing more is armed.
    rig.pointAtHead();
    rig.clock.manual.advance(ShellLink::retryDelay);
    ASSERT_TRUE(spinUntil([&] { return rig.shell->connected(); }));
    EXPECT_EQ(rig.head.connectionCount(), 1u);
    EXPECT_EQ(rig.clock.armed, 2);
    EXPECT_EQ(*rig.clock.pending, 0);
}

TEST(ShellLink, ASuccessfulCallCancelsThePendingRetry)
{
    Rig rig(tokensOf(5), false);
    EXPECT_FALSE(runTask(rig.shell->reconnect()));
    EXPECT_EQ(*rig.clock.pending, 1);
    rig.pointAtHead();
    runTask(rig.shell->call("people.list"));
    EXPECT_EQ(*rig.clock.pending, 0);
    rig.clock.manual.advance(ShellLink::retryDelay * 3);
    EXPECT_EQ(rig.locator->finds, 2);
    EXPECT_EQ(rig.head.connectionCount(), 1u);
}

TEST(ShellLink, AnnouncesConnectedThenEverythingChangedAndReconnectsAfterALoss)
{
    Rig rig;
    QStringList log;
    QStringList attendance;
    auto connection = recordConnection(rig.shell->connection().listen(), log);
    auto changes = recordChanges(rig.shell->changes().listen(), log);
    auto topic = recordTopic(rig.shell->changesOf("attendance"), attendance);

    runTask(rig.shell->call("people.list"));
    // Nothing is announced from inside the call: listeners hear it from the event loop.
    EXPECT_TRUE(spinUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (QStringList{"up", "{}"}));

    HeadConnection &first = rig.head.nextConnection();
    first.sendChanged({"people"});
    first.sendChanged({"attendance", "people"});
    ASSERT_TRUE(spinUntil([&] { return log.size() == 4; }));

    first.closeChannel();
    ASSERT_TRUE(spinUntil([&] { return log.size() == 5; }));
    EXPECT_FALSE(rig.shell->connected());
    EXPECT_EQ(rig.clock.armed, 1);
    EXPECT_EQ(*rig.clock.pending, 1);

    rig.clock.manual.advance(ShellLink::retryDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(rig.head.connectionCount(), 1u);
    rig.clock.manual.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(spinUntil([&] { return log.size() == 7; }));
    EXPECT_EQ(rig.head.connectionCount(), 2u);
    EXPECT_EQ(*rig.clock.pending, 0);
    EXPECT_EQ(log, (QStringList{"up", "{}", "{people}", "{attendance,people}", "down", "up", "{}"}));
    EXPECT_EQ(attendance, (QStringList{"{}", "{attendance,people}", "{}"}));

    runTask(rig.shell->close());
    EXPECT_EQ(log.back(), "connection ended");
}

// A listener that calls straight back into the link when it hears of a connection.
QCoro::Task<void> callOnConnect(ShellLink &link, Broadcast<bool>::Listener listener, Outcome &outcome)
{
    auto next = listener.next();
    const std::optional<bool> up = co_await next;
    if (!up || !*up)
        co_return;
    auto calling = callInto(link, "head.status", Json::object(), outcome);
    co_await calling;
}

TEST(ShellLink, AListenerMayCallBackIntoTheLink)
{
    Rig rig;
    Outcome outcome;
    auto listening = callOnConnect(*rig.shell, rig.shell->connection().listen(), outcome);
    EXPECT_TRUE(runTask(rig.shell->reconnect()));
    ASSERT_TRUE(spinUntil([&] { return outcome.done; }));
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.answer["m"], "head.status");
    EXPECT_EQ(rig.head.connectionCount(), 1u);
}

TEST(ShellLink, TopsUpRelayTokensBelowFiveAndIgnoresItsFailures)
{
    struct Case {
        const char *name;
        int held;
        std::optional<int> asked; // the count asked for, none when not asked
        CallAnswer answer;
        int after;
    };
    const Json two = TokenWallet::encode(tokensOf(2, 100));
    for (const Case &k : {
             Case{"three held", 3, 17, CallAnswer::withResult({{"tokens", two}}), 5},
             Case{"none held", 0, 20, CallAnswer::withResult({{"tokens", two}}), 2},
             Case{"five held", 5, std::nullopt, CallAnswer::withResult({{"tokens", two}}), 5},
             Case{"refused", 4, 16, CallAnswer::withError("forbidden", "No"), 4},
             Case{"empty list", 4, 16, CallAnswer::withResult({{"tokens", Json::array()}}), 4},
             Case{"not a map", 4, 16, CallAnswer::withResult(two), 4},
             Case{"bad token", 4, 16, CallAnswer::withResult(Json{{"tokens", Json::array({Json{{"kid", 1}}})}}), 4},
         }) {
        Rig rig(tokensOf(k.held));
        rig.head.script = [&](const ReceivedCall &call) {
            if (call.name == "relay.tokens")
                return k.answer;
            return CallAnswer::withResult(nullptr);
        };
        runTask(rig.shell->call("people.list"));
        // The top-up went out first on the same session, so its answer is in by now.
        HeadConnection &connection = rig.head.nextConnection();
        const auto asked = Rig::named(connection, "relay.tokens");
        if (k.asked) {
            ASSERT_EQ(asked.size(), 1u) << k.name;
            EXPECT_EQ(asked.front().arguments, (Json{{"count", *k.asked}})) << k.name;
        } else {
            EXPECT_TRUE(asked.empty()) << k.name;
        }
        EXPECT_EQ(rig.shell->link().tokens().tokens().size(), k.after) << k.name;
        if (k.after != k.held) {
            ASSERT_EQ(rig.walletChanges.size(), 1) << k.name;
            EXPECT_EQ(rig.walletChanges.front(), rig.shell->link().tokens().tokens()) << k.name;
        }
        EXPECT_TRUE(rig.shell->connected()) << k.name;
    }
}

TEST(ShellLink, TakesANewerCompanySecretFromTheHeadAndIgnoresEverythingElse)
{
    const TestCompany &c = company();
    const std::string next = bytes::toStdString(bytes::toBase64Url(c.nextSecret.secret()));
    const Json newer = {{"secret", next}, {"generation", 1}};
    struct Case {
        const char *name;
        CallAnswer info;
        std::optional<CallAnswer> secret; // none: "head.secret" must not be called
        bool taken;
    };
    for (const Case &k : {
             Case{"same generation", CallAnswer::withResult({{"secret", 0}}), std::nullopt, false},
             Case{"newer", CallAnswer::withResult({{"secret", 1}}), CallAnswer::withResult(newer), true},
             Case{"generation as text", CallAnswer::withResult({{"secret", "1"}}), std::nullopt, false},
             Case{"info refused", CallAnswer::withError("forbidden", "No"), std::nullopt, false},
             Case{"secret not newer", CallAnswer::withResult({{"secret", 1}}),
                  CallAnswer::withResult({{"secret", next}, {"generation", 0}}), false},
             Case{"secret not base64", CallAnswer::withResult({{"secret", 1}}),
                  CallAnswer::withResult({{"secret", "%%%"}, {"generation", 1}}), false},
             Case{"secret too short", CallAnswer::withResult({{"secret", 1}}),
                  CallAnswer::withResult({{"secret", "AAAA"}, {"generation", 1}}), false},
             Case{"secret refused", CallAnswer::withResult({{"secret", 1}}),
                  CallAnswer::withError("forbidden", "No"), false},
         }) {
        SCOPED_TRACE(k.name);
        Rig rig;
        rig.head.script = [&](const ReceivedCall &call) {
            if (call.name == "head.info")
                return k.info;
            if (call.name == "head.secret" && k.secret)
                return *k.secret;
            return CallAnswer::withResult(nullptr);
        };
        runTask(rig.shell->call("people.list"));
        // "head.secret" leaves once the info is in, which is before this second answer.
        runTask(rig.shell->call("people.list"));
        HeadConnection &connection = rig.head.nextConnection();
        EXPECT_EQ(Rig::named(connection, "head.info").size(), 1u) << k.name;
        EXPECT_EQ(Rig::named(connection, "head.secret").size(), k.secret ? 1u : 0u) << k.name;
        if (k.taken) {
            ASSERT_EQ(rig.stored.size(), 1) << k.name;
            EXPECT_EQ(rig.stored.front().secret(), c.nextSecret) << k.name;
            EXPECT_EQ(rig.shell->link().enrolment(), rig.stored.front()) << k.name;
        } else {
            EXPECT_TRUE(rig.stored.empty()) << k.name;
            EXPECT_EQ(rig.shell->link().enrolment().secret(), c.secret) << k.name;
        }
        EXPECT_TRUE(rig.shell->connected()) << k.name;
    }
}

TEST(ShellLink, CloseEndsEverythingForGood)
{
    Rig rig;
    rig.head.script = [](const ReceivedCall &call) {
        return call.name == "slow.call" ? CallAnswer::none() : CallAnswer::withResult(nullptr);
    };
    QStringList log;
    auto connection = recordConnection(rig.shell->connection().listen(), log);
    runTask(rig.shell->call("people.list"));
    ASSERT_TRUE(spinUntil([&] { return log.size() == 1; }));

    Outcome waiting;
    auto pending = callInto(*rig.shell, "slow.call", Json::object(), waiting);
    ASSERT_TRUE(rig.head.nextConnection().waitForCalls(3)); // with the info; the top-up is skipped, 5 tokens held

    runTask(rig.shell->close());
    EXPECT_TRUE(waiting.done);
    EXPECT_EQ(waiting.failure.rfind("CallFailed(closed): ", 0), 0u) << waiting.failure;
    EXPECT_FALSE(rig.shell->connected());
    EXPECT_EQ(rig.locator->stops, 1);
    EXPECT_EQ(log, (QStringList{"up", "connection ended"}));
    EXPECT_EQ(*rig.clock.pending, 0);

    try {
        runTask(rig.shell->call("people.list"));
        ADD_FAILURE() << "a call after close went through";
    } catch (const CallFailed &failure) {
        EXPECT_EQ(failure.code(), "closed");
        EXPECT_EQ(failure.message(), "The link is closed");
    }
    EXPECT_THROW(runTask(rig.shell->command("people.add", Json::object())), CallFailed);
    EXPECT_FALSE(runTask(rig.shell->reconnect()));
    rig.clock.manual.advance(ShellLink::retryDelay * 2);
    EXPECT_EQ(rig.head.connectionCount(), 1u);
    // A listener that comes later finds the link's announcements ended.
    EXPECT_EQ(runTask(rig.shell->changesOf("people").next()), std::nullopt);
}

TEST(ShellLink, CloseDuringTheFirstAttemptFailsItsCallersAndAnnouncesNothing)
{
    Rig rig;
    QStringList log;
    auto connection = recordConnection(rig.shell->connection().listen(), log);
    Outcome outcome;
    auto calling = callInto(*rig.shell, "people.list", Json::object(), outcome);
    auto closing = rig.shell->close();
    ASSERT_TRUE(spinUntil([&] { return outcome.done; }));
    EXPECT_EQ(outcome.failure, "CallFailed(closed): The link is closed");
    runTask(std::move(closing));
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList{"connection ended"});
    EXPECT_EQ(*rig.clock.pending, 0);
}

// The link's own calls after a connection (the company secret's "head.info" here) may still wait
// for the Head when the link goes; nothing of the link may then live on with its session, as its
// owner's clock goes with the owner. Dropped and closed alike end the session at once.
TEST(ShellLink, GoingWhileItsOwnCallsWaitEndsTheSessionAtOnce)
{
    for (const bool dropped : {true, false}) {
        SCOPED_TRACE(dropped ? "dropped" : "closed");
        Rig rig;
        rig.head.script = [](const ReceivedCall &call) {
            return call.name == "head.info" ? CallAnswer::none() : CallAnswer::withResult(nullptr);
        };
        runTask(rig.shell->call("people.list"));
        HeadConnection &connection = rig.head.nextConnection();
        ASSERT_EQ(Rig::named(connection, "head.info").size(), 1u);
        if (dropped)
            rig.shell.reset();
        else
            runTask(rig.shell->close());
        EXPECT_TRUE(connection.waitForEnd());
        EXPECT_EQ(rig.clock.manual.pendingTimers(), 0u);
    }
}

// A caller that asks again the moment its call fails, as a page does that reloads whenever the
// link comes back, until one call succeeds or it is told to stop.
struct Insistent {
    int calls = 0;
    bool succeeded = false;
    bool stop = false;
    std::int64_t succeededAt = 0;
};

QCoro::Task<void> callUntilAnswered(ShellLink &link, const Clock &clock, Insistent &caller)
{
    while (!caller.stop) {
        ++caller.calls;
        try {
            auto calling = link.call("leave.me");
            co_await calling;
            caller.succeeded = true;
            caller.succeededAt = clock.nowMs();
            co_return;
        } catch (const std::exception &) {
        }
        // Again on the next turn of the event loop.
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await turn;
    }
}

// Moves the clock on in small steps, letting the loopback traffic of each step through.
void runFor(ManualClock &clock, std::chrono::milliseconds span, const std::function<bool()> &until = {})
{
    const auto step = std::chrono::milliseconds(500);
    for (auto passed = std::chrono::milliseconds(0); passed < span; passed += step) {
        clock.advance(step);
        if (spinUntil(until ? until : [] { return false; }, std::chrono::milliseconds(5)))
            return;
    }
}

// As runFor, but each step waits until the insistent caller has heard twice since it (the end of
// whatever the step started, then the back-off's own failure) or until holds. The clock stands
// still while a session is open, so that however slowly a loaded machine carries the loopback
// traffic, a session lives no time on the clock and the back-off is the one the steps made.
void runWith(ManualClock &clock, Insistent &caller, std::chrono::milliseconds span,
             const std::function<bool()> &until = [] { return false; })
{
    const auto step = std::chrono::milliseconds(500);
    for (auto passed = std::chrono::milliseconds(0); passed < span; passed += step) {
        const int before = caller.calls;
        clock.advance(step);
        if (!spinUntil([&] { return until() || caller.calls >= before + 2; }, std::chrono::seconds(10))) {
            ADD_FAILURE() << "the caller heard nothing after " << (passed + step).count() << " ms";
            return;
        }
        if (until())
            return;
    }
}

TEST(ShellLink, AHeadThatDropsASessionOrRefusesItIsRedialledWithBackOffAndRecoveredWithinAStep)
{
    struct Case {
        const char *name;
        bool dropOnCall; // else the Head refuses every session
    };
    for (const Case &k : {Case{"drops the session on a call", true}, Case{"refuses the session", false}}) {
        SCOPED_TRACE(k.name);
        Rig rig;
        bool faulty = true;
        rig.head.script = [&](const ReceivedCall &call) {
            if (faulty && call.name == "leave.me")
                return CallAnswer::drop();
            return CallAnswer::withResult(nullptr);
        };
        if (!k.dropOnCall)
            rig.head.faults.anotherCompany = true;
        Insistent caller;
        auto calling = callUntilAnswered(*rig.shell, rig.clock, caller);

        // A minute of a Head that keeps failing: a handful of handshakes, not hundreds.
        runWith(rig.clock.manual, caller, std::chrono::seconds(60));
        EXPECT_FALSE(caller.succeeded);
        EXPECT_GE(rig.head.connectionCount(), 4u);
        EXPECT_LE(rig.head.connectionCount(), 10u);

        // Once the Head answers again, the caller has its answer within one back-off step.
        faulty = false;
        rig.head.faults.anotherCompany = false;
        const std::int64_t healed = rig.clock.nowMs();
        runWith(rig.clock.manual, caller, ShellLink::backOffCeiling + std::chrono::seconds(1),
                [&] { return caller.succeeded; });
        ASSERT_TRUE(caller.succeeded);
        EXPECT_LE(caller.succeededAt - healed, std::chrono::milliseconds(ShellLink::backOffCeiling).count());
        caller.stop = true;

        // A call that succeeds once the session has outlived the back-off ends it: the next loss
        // is redialled after the first step.
        if (k.dropOnCall) {
            rig.clock.manual.advance(ShellLink::backOffCeiling);
            runTask(rig.shell->call("people.list"));
            faulty = true;
            const std::size_t before = rig.head.connectionCount();
            Insistent again;
            auto callingAgain = callUntilAnswered(*rig.shell, rig.clock, again);
            ASSERT_TRUE(spinUntil([&] { return again.calls >= 2; }));
            spinUntil([] { return false; }, std::chrono::milliseconds(50));
            EXPECT_EQ(rig.head.connectionCount(), before);
            rig.clock.manual.advance(ShellLink::firstBackOff);
            EXPECT_TRUE(spinUntil([&] { return rig.head.connectionCount() > before; }));
            again.stop = true;
            faulty = false;
            runFor(rig.clock.manual, ShellLink::backOffCeiling, [&] { return again.succeeded; });
        }
        runTask(rig.shell->close());
    }
}

TEST(ShellLink, CallsDuringTheBackOffFailAtOnceAndTheRetryReopensWhenItHasPassed)
{
    Rig rig;
    rig.head.script = [](const ReceivedCall &call) {
        return call.name == "leave.me" ? CallAnswer::drop() : CallAnswer::withResult(nullptr);
    };
    Outcome dropped;
    auto first = callInto(*rig.shell, "leave.me", Json::object(), dropped);
    ASSERT_TRUE(spinUntil([&] { return dropped.done; }));
    EXPECT_EQ(dropped.failure, "CallFailed(closed): The session has ended");

    // Within the step: no handshake, and a failure that is no refusal of the call (which never
    // left), so that a screen words it as a Head it cannot reach.
    Outcome early;
    auto second = callInto(*rig.shell, "people.list", Json::object(), early);
    ASSERT_TRUE(spinUntil([&] { return early.done; }));
    EXPECT_EQ(early.failure,
              "LinkBackingOff: The Head is asked again in 1 s, after CallFailed(closed): The session has ended");
    EXPECT_FALSE(runTask(rig.shell->reconnect()));
    EXPECT_EQ(rig.head.connectionCount(), 1u);

    // The retry timer comes no sooner than the step and reopens the link by itself.
    ASSERT_TRUE(spinUntil([&] { return *rig.clock.pending == 1; }));
    rig.clock.manual.advance(ShellLink::retryDelay);
    ASSERT_TRUE(spinUntil([&] { return rig.shell->connected(); }));
    EXPECT_EQ(rig.head.connectionCount(), 2u);
    EXPECT_EQ(runTask(rig.shell->call("people.list")), Json(nullptr));
}

TEST(ShellLink, CommandsAreSignedByTheDevice)
{
    Rig rig;
    const Json answer = runTask(rig.shell->command("people.add", Json{{"name", "Ana"}}));
    EXPECT_EQ(answer, (Json{{"m", "people.add"}, {"a", {{"name", "Ana"}}}}));
    const auto commands = Rig::named(rig.head.nextConnection(), "people.add");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(commands.front().cmd.has_value());
    EXPECT_TRUE(commands.front().signatureValid);
}

} // namespace
} // namespace kuvra
