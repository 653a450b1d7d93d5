/*
 * Tests how a head link gets a session with its Head, by address on the network or through a relay
 * that is offered tokens. The link tests build a link from a device's enrolment and a set of
 * options, run its coroutines to the end with runTask, and compare what the link reports with what
 * the fake Head and relay counted. Time comes from a manual clock, so each test fixes the day that
 * picks a meeting point. The last good address, the wallet and the relay preference belong to one
 * link, so they carry over only between connects on that same link.
 */
#include "head_link/head_link.h"

#include "fixtures/test_company.h"
#include "head/test_head.h"
#include "relay/test_certificates.h"
#include "relay/test_relay.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "sync/errors.h"
#include "sync/relay_unavailable.h"
#include "sync/socket_channel.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTcpServer>

namespace kuvra {
namespace {

using testing::HeadConnection;
using testing::ManualClock;
using testing::runTask;
using testing::TestCertificates;
using testing::TestCompany;
using testing::TestDevice;
using testing::TestHead;
using testing::TestRelay;

// Built at the first call and shared from then on, so the helpers below and the tests work with
// the same keys, secret and tokens. References and pointers into it stay valid for the whole run.
const TestCompany &company()
{
    static const TestCompany instance;
    return instance;
}

constexpr std::int64_t hourMs = 60 * 60 * 1000;
constexpr std::int64_t minuteMs = 60 * 1000;
constexpr std::int64_t dayMs = 24 * hourMs;
// 2026-03-10T00:00:00Z
constexpr std::int64_t midnight = 1'773'100'800'000;

QString local(quint16 port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// A port on 127.0.0.1 that nothing listens on: taken, then given back.
quint16 closedPort()
{
    // Port 0 lets the system choose a free one. The number is read before the destructor stops the
    // listening.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Gives whatever the test puts in, or fails when told to.
class ScriptedLocator final : public HeadLocator {
public:
    QList<HeadCandidate> candidates;
    bool fails = false;
    int stops = 0;

    QCoro::Task<QList<HeadCandidate>> find() override
    {
        // In a coroutine this throw is kept in the task and comes out where the task is awaited,
        // which is where the link has to cope with it.
        if (fails)
            throw StateError("No browse");
        // A copy, so that the scripted list is still there for the next find.
        co_return QList<HeadCandidate>(candidates);
    }
    QCoro::Task<void> stop() override
    {
        ++stops;
        co_return;
    }
};

// The device is held by reference and must outlive this struct; the tests pass devices of the
// static company.
struct Device {
    const TestDevice &device;
    QStringList hosts;
    // Left unset, the enrolment names no relay and connect has only the network to try.
    std::optional<QUrl> relay = {};
};

DeviceEnrolment enrolmentOf(const Device &d)
{
    const TestCompany &c = company();
    return DeviceEnrolment(d.device.chain, c.anchor, c.secret, d.hosts, d.relay);
}

// The options keep a bare pointer to the clock, so a test declares its clock before the link,
// which is then destroyed first.
HeadLinkOptions optionsWith(ManualClock &clock, QList<RelayToken> tokens = {})
{
    HeadLinkOptions options;
    options.clock = &clock;
    options.tls = TestCertificates::get().clientConfiguration();
    options.tokens = TokenWallet(std::move(tokens));
    return options;
}

std::unique_ptr<HeadLink> linkFor(const Device &d, HeadLinkOptions options)
{
    // Key and chain come from the same device, so the link signs as the device that its enrolment
    // names.
    return std::make_unique<HeadLink>(std::make_shared<P256SoftwareKey>(d.device.key),
                                      enrolmentOf(d), std::move(options));
}

// The failure connect ends with, as "Name: message".
std::string failureOf(HeadLink &link)
{
    // Only the library's own errors become text; anything else leaves this function and fails the
    // test.
    try {
        runTask(link.connect());
    } catch (const KuvraError &error) {
        return error.what();
    }
    // An unexpected success gives a text that no expectation holds, so the comparison itself
    // reports it.
    return "(connected)";
}

// UTC keeps the point independent of the time zone of the machine. A branch device passes its
// Head's id as the extra part.
QString pointAt(std::int64_t ms, const std::optional<QString> &extra = {})
{
    return company().secret.meetingPoint(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), extra);
}

// The answer lists moments, not day numbers: now first, then the same time one day over if
// midnight is less than half an hour away. At 23:45 the second is 23:45 tomorrow, at 00:10 it is
// 00:10 yesterday, and at noon there is none. Exactly 30 minutes away is already outside, on both
// sides.
TEST(RelayDays, AddsTheNeighbourDayOnlyWithinHalfAnHourOfMidnight)
{
    struct Case {
        const char *name;
        std::int64_t now;
        QList<std::int64_t> days;
    };
    const std::int64_t at2345 = midnight + 23 * hourMs + 45 * minuteMs;
    const std::int64_t at0010 = midnight + 10 * minuteMs;
    const std::int64_t noon = midnight + 12 * hourMs;
    const std::int64_t at0030 = midnight + 30 * minuteMs;
    const std::int64_t at2330 = midnight + 23 * hourMs + 30 * minuteMs;
    for (const Case &c : {
             // Midnight itself belongs to the day it begins, so it looks back one day, while the
             // last millisecond of that day looks ahead to midnight + 2 * dayMs - 1.
             Case{"23:45", at2345, {at2345, at2345 + dayMs}},
             Case{"00:10", at0010, {at0010, at0010 - dayMs}},
             Case{"12:00", noon, {noon}},
             Case{"00:00 exactly", midnight, {midnight, midnight - dayMs}},
             Case{"00:30 exactly", at0030, {at0030}},
             Case{"a millisecond before 00:30", at0030 - 1, {at0030 - 1, at0030 - 1 - dayMs}},
             Case{"23:30 exactly", at2330, {at2330}},
             Case{"a millisecond after 23:30", at2330 + 1, {at2330 + 1, at2330 + 1 + dayMs}},
             Case{"23:59:59.999", midnight + dayMs - 1, {midnight + dayMs - 1, midnight + 2 * dayMs - 1}},
         }) {
        EXPECT_EQ(relayDays(c.now), c.days) << c.name;
    }
}

// A device without an issuing Head takes only the company Head, and a branch device takes only its
// own branch Head, not even the company's. The refused cases go on to a second link, which shows
// that a refusal moves the search to the next address.
TEST(HeadLink, KeepsOnlyThisDevicesHeadAndTriesTheNextAddressOtherwise)
{
    const TestCompany &c = company();
    struct Case {
        const char *name;
        const TestDevice &device; // the owner has no issuing Head; the member's issuer is head-b1
        const TestDevice &peer;
        bool accepted;
    };
    for (const Case &k : {
             Case{"company Head, none expected", c.owner, c.head, true},
             Case{"branch Head, none expected", c.owner, c.branchHead, false},
             Case{"non-head, none expected", c.owner, c.staff, false},
             Case{"branch Head, expected", c.member, c.branchHead, true},
             Case{"company Head, branch Head expected", c.member, c.head, false},
             Case{"non-head, branch Head expected", c.member, c.staff, false},
         }) {
        ManualClock clock;
        TestHead head(c);
        // Must be set before the link connects, as it decides which device the Head shows itself
        // as.
        head.presenting = &k.peer;
        auto link = linkFor({k.device, {local(head.port())}}, optionsWith(clock));
        if (k.accepted) {
            auto session = runTask(link->connect());
            EXPECT_EQ(session->peer().device, k.peer.id()) << k.name;
            EXPECT_EQ(link->lastGood(), (HeadCandidate{"127.0.0.1", head.port()})) << k.name;
            runTask(session->close());
            continue;
        }
        // The text names the refused peer, so this also proves that the link got as far as
        // learning who answered.
        EXPECT_EQ(failureOf(*link), "SessionRejected: " + k.peer.id().toStdString() + " is not its head")
            << k.name;
        // A refused address must not be remembered, or the next connect would begin with it.
        EXPECT_EQ(link->lastGood(), std::nullopt) << k.name;

        // A wrong peer does not end the search: the right Head further on is found.
        TestHead right(c);
        // A chain longer than one entry marks the member, whose Head is the branch one; the
        // owner's shorter chain leads to the company Head.
        right.presenting = k.device.chain.size() > 1 ? &c.branchHead : &c.head;
        // The wrong Head is listed first, so success is possible only by going on after the
        // refusal.
        auto retry = linkFor({k.device, {local(head.port()), local(right.port())}}, optionsWith(clock));
        auto session = runTask(retry->connect());
        EXPECT_EQ(session->peer().device, right.presenting->id()) << k.name;
        runTask(session->close());
    }
}

// The locators offer the wrong address, then an error, then the wrong address again with the right
// one after it. The first connect must reach each Head once, and the second must go straight to
// the right one.
TEST(HeadLink, TriesEachAddressOnceWithTheLastGoodFirstAndSkipsFailingLocators)
{
    const TestCompany &c = company();
    ManualClock clock;
    TestHead wrong(c);
    // The owner turns a branch Head down, so this one costs a connection without ending the
    // search. The other Head keeps its default, the company's.
    wrong.presenting = &c.branchHead;
    TestHead right(c);
    auto failing = std::make_shared<ScriptedLocator>();
    failing->fails = true;
    auto found = std::make_shared<ScriptedLocator>();
    found->candidates = {{"127.0.0.1", wrong.port()}, {"127.0.0.1", right.port()}};
    HeadLinkOptions options = optionsWith(clock);
    options.locators = QList<std::shared_ptr<HeadLocator>>{
        std::make_shared<EnrolledHosts>(QStringList{local(wrong.port())}), failing, found};
    // No hosts in the enrolment, so the addresses come from the locators alone.
    auto link = linkFor({c.owner, {}}, std::move(options));

    auto first = runTask(link->connect());
    EXPECT_EQ(wrong.connectionCount(), 1u); // found twice, tried once
    EXPECT_EQ(right.connectionCount(), 1u);
    runTask(first->close());

    auto second = runTask(link->connect());
    EXPECT_EQ(wrong.connectionCount(), 1u); // the last good address came first
    EXPECT_EQ(right.connectionCount(), 2u);
    runTask(second->close());

    // Closing stops every locator, also the one whose find threw.
    runTask(link->close());
    EXPECT_EQ(failing->stops, 1);
    EXPECT_EQ(found->stops, 1);
}

// An empty answer and a throwing locator count alike: the caller sees the link's own message, not
// "No browse". With no relay enrolled, the tokens must come out untouched.
TEST(HeadLink, NothingToTryIsNoHeadFound)
{
    const TestCompany &c = company();
    ManualClock clock;
    auto silent = std::make_shared<ScriptedLocator>();
    auto failing = std::make_shared<ScriptedLocator>();
    failing->fails = true;
    HeadLinkOptions options = optionsWith(clock, c.tokens);
    options.locators = QList<std::shared_ptr<HeadLocator>>{silent, failing};
    auto link = linkFor({c.owner, {}}, std::move(options));
    EXPECT_EQ(failureOf(*link), "SocketError: No head found");
    EXPECT_EQ(link->tokens().tokens(), c.tokens);
}

TEST(HeadLink, APortOutOfRangeFailsItsTryInsteadOfWrappingRound)
{
    const TestCompany &c = company();
    ManualClock clock;
    TestHead head(c);
    // 65536 + the Head's port would reach the Head if the port were cut to 16 bits.
    const QString wrapped = QStringLiteral("127.0.0.1:%1").arg(65536 + head.port());
    auto link = linkFor({c.owner, {wrapped}}, optionsWith(clock));
    // The error is caught by its type here because the test needs the argument's name and value,
    // not just its text.
    try {
        runTask(link->connect());
        FAIL() << "connected";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.argument(), "port");
        EXPECT_EQ(error.offendingValue(), std::to_string(65536 + head.port()));
    }
    // A count of zero shows that the port was refused before anything was dialled.
    EXPECT_EQ(head.connectionCount(), 0u);
}

// One link goes through five connects, and each step relies on the preference and wallet left by
// the one before, so the steps cannot be reordered. Relay visits run 0, 1, 2, 3, 3, and each visit
// takes one token off the front of the wallet.
TEST(HeadLink, GoesThroughTheRelayOnlyWhenTheNetworkFailsAndBackWhenItWorks)
{
    const TestCompany &c = company();
    // At noon relayDays gives a single day, so one way through the relay is one visit and one
    // token. Near midnight a miss would dial twice and upset the counts below.
    ManualClock clock(midnight + 12 * hourMs);
    TestRelay relay;
    auto network = std::make_shared<ScriptedLocator>();
    HeadLinkOptions options = optionsWith(clock, c.tokens);
    options.locators = QList<std::shared_ptr<HeadLocator>>{network};
    auto link = linkFor({c.owner, {}, relay.url()}, std::move(options));
    const QString today = pointAt(clock.nowMs());

    // The network works: the relay is never dialled and no token is spent.
    auto first = std::make_unique<TestHead>(c);
    network->candidates = {{"127.0.0.1", first->port()}};
    // The inner call yields the session, which lives until the whole statement ends, so the close
    // can finish on it.
    runTask(runTask(link->connect())->close());
    EXPECT_TRUE(relay.visits().empty());
    EXPECT_EQ(link->tokens().tokens(), c.tokens);
    EXPECT_FALSE(link->preferRelay());

    // The Head leaves the network and waits at the relay: one token goes with the dial.
    first.reset();
    // The locator still offers the port of the Head just destroyed, so the network is tried and
    // fails before the relay is dialled.
    TestHead atRelay(c);
    atRelay.hostAt(relay, today);
    auto viaRelay = runTask(link->connect());
    EXPECT_EQ(viaRelay->peer().device, c.head.id());
    // Fatal, as the next lines index into the visits.
    ASSERT_EQ(relay.visits().size(), 1u);
    EXPECT_EQ(relay.visits()[0]->path, "/v1/dial/" + today.toUtf8());
    EXPECT_EQ(relay.visits()[0]->authorization, c.tokens[0].header());
    EXPECT_EQ(link->tokens().tokens(), c.tokens.mid(1));
    EXPECT_TRUE(link->preferRelay());
    runTask(viaRelay->close());

    // Now the relay goes first, even though the network would answer.
    TestHead back(c);
    network->candidates = {{"127.0.0.1", back.port()}};
    // Waiting at the relay serves one dial, so the Head has to be hosted again here; the connect
    // after this one leaves that out and finds nobody.
    atRelay.hostAt(relay, today);
    runTask(runTask(link->connect())->close());
    EXPECT_EQ(relay.visits().size(), 2u);
    EXPECT_EQ(back.connectionCount(), 0u);
    EXPECT_EQ(link->tokens().tokens(), c.tokens.mid(2));

    // Nobody waits at the relay: that token is spent (the relay answered) and the network wins.
    runTask(runTask(link->connect())->close());
    EXPECT_EQ(relay.visits().size(), 3u);
    EXPECT_EQ(back.connectionCount(), 1u);
    EXPECT_EQ(link->tokens().tokens(), c.tokens.mid(3));
    EXPECT_FALSE(link->preferRelay());

    // And the network goes first again.
    runTask(runTask(link->connect())->close());
    EXPECT_EQ(relay.visits().size(), 3u);
    EXPECT_EQ(back.connectionCount(), 2u);
}

// A token counts as spent only if the relay answered. Here the dial gets nowhere, so the wallet
// must end as it began, with the same tokens in the same order.
TEST(HeadLink, ATokenOfferedToARelayThatNeverAnsweredIsOfferedAgain)
{
    const TestCompany &c = company();
    ManualClock clock(midnight + 12 * hourMs);
    // A short-lived relay supplies a well-formed address; the port is then swapped for one where
    // nothing listens.
    QUrl unreachable = TestRelay().url();
    unreachable.setPort(closedPort());
    auto link = linkFor({c.owner, {}, unreachable}, optionsWith(clock, c.tokens));
    try {
        runTask(link->connect());
        FAIL() << "connected";
    } catch (const RelayUnavailable &error) {
        // This flag separates a dial that never arrived, where the token is kept, from a relay
        // that answered without a Head, where it is gone.
        EXPECT_FALSE(error.reachedRelay());
    }
    EXPECT_EQ(link->tokens().tokens(), c.tokens);
}

TEST(HeadLink, ATokenWhoseIdCannotFormAHeaderIsDroppedAndTheNextOneOffered)
{
    const TestCompany &c = company();
    ManualClock clock(midnight + 12 * hourMs);
    // The line break in the id would end the header early and start a second one, so this token
    // can never be sent.
    const RelayToken poisoned{"kid\r\nX-Injected: 1", "m", "s"};
    QList<RelayToken> tokens = c.tokens;
    // Tokens are taken from the front, so the bad one has to come first to be met at all.
    tokens.prepend(poisoned);

    // A relay nobody answers at first: the usable token comes back, the poisoned one does not.
    QUrl unreachable = TestRelay().url();
    unreachable.setPort(closedPort());
    auto offline = linkFor({c.owner, {}, unreachable}, optionsWith(clock, tokens));
    EXPECT_THROW(runTask(offline->connect()), RelayUnavailable);
    EXPECT_EQ(offline->tokens().tokens(), c.tokens);

    TestRelay relay;
    TestHead head(c);
    head.hostAt(relay, pointAt(clock.nowMs()));
    auto link = linkFor({c.owner, {}, relay.url()}, optionsWith(clock, tokens));
    runTask(runTask(link->connect())->close());
    // A single visit carrying the first good token shows that the bad one was dropped without
    // costing a dial.
    ASSERT_EQ(relay.visits().size(), 1u);
    EXPECT_EQ(relay.visits()[0]->authorization, c.tokens[0].header());
    EXPECT_EQ(link->tokens().tokens(), c.tokens.mid(1));
}

// The Head waits only at the neighbour day's point, so the first dial, for the current day, has to
// miss. At 23:45 the second dial is for tomorrow, at 00:10 for yesterday, and the wallet ends two
// tokens shorter.
TEST(HeadLink, NearMidnightTheRelayWayTriesTodayThenTheNeighbourDay)
{
    const TestCompany &c = company();
    struct Case {
        const char *name;
        std::int64_t now;
        std::int64_t hostedDay;
    };
    const std::int64_t at2345 = midnight + 23 * hourMs + 45 * minuteMs;
    const std::int64_t at0010 = midnight + 10 * minuteMs;
    for (const Case &k : {Case{"23:45", at2345, at2345 + dayMs}, Case{"00:10", at0010, at0010 - dayMs}}) {
        ManualClock clock(k.now);
        TestRelay relay;
        TestHead head(c);
        // A branch device meets its own branch Head, at points narrowed by that Head's id.
        head.presenting = &c.branchHead;
        head.hostAt(relay, pointAt(k.hostedDay, c.branchHead.id()));
        // The test hands the link no Head id: the member's enrolment has to lead it to the branch
        // Head's points by itself.
        auto link = linkFor({c.member, {}, relay.url()}, optionsWith(clock, c.tokens));
        auto session = runTask(link->connect());
        EXPECT_EQ(session->peer().device, c.branchHead.id()) << k.name;
        ASSERT_EQ(relay.visits().size(), 2u) << k.name;
        EXPECT_EQ(relay.visits()[0]->path, "/v1/dial/" + pointAt(k.now, c.branchHead.id()).toUtf8()) << k.name;
        EXPECT_EQ(relay.visits()[1]->path, "/v1/dial/" + pointAt(k.hostedDay, c.branchHead.id()).toUtf8()) << k.name;
        // One token per try: the first was spent at a relay that answered.
        EXPECT_EQ(relay.visits()[0]->authorization, c.tokens[0].header()) << k.name;
        EXPECT_EQ(relay.visits()[1]->authorization, c.tokens[1].header()) << k.name;
        EXPECT_EQ(link->tokens().tokens(), c.tokens.mid(2)) << k.name;
        runTask(session->close());
    }
}

// Running out of tokens does not close the way through the relay: the link dials without
// authorization and leaves it to the relay to accept or refuse.
TEST(HeadLink, AnEmptyWalletStillDialsWithoutAToken)
{
    const TestCompany &c = company();
    ManualClock clock(midnight + 12 * hourMs);
    TestRelay relay;
    TestHead head(c);
    head.hostAt(relay, pointAt(clock.nowMs()));
    auto link = linkFor({c.owner, {}, relay.url()}, optionsWith(clock));
    runTask(runTask(link->connect())->close());
    ASSERT_EQ(relay.visits().size(), 1u);
    EXPECT_FALSE(relay.visits()[0]->authorization);
}

// A new enrolment takes effect at the next connect, without building a new link. The Head sees
// generation 1, which is that of the next secret, while the first one has generation 0.
TEST(HeadLink, LaterConnectionsUseANewerSecretAndTheIdentityIsTheEnrolments)
{
    const TestCompany &c = company();
    ManualClock clock;
    TestHead head(c);
    auto link = linkFor({c.owner, {local(head.port())}}, optionsWith(clock));
    EXPECT_EQ(link->identity().chain(), c.owner.chain);
    EXPECT_EQ(link->identity().signer().deviceId(), c.owner.id());
    link->setEnrolment(link->enrolment().withSecret(c.nextSecret));
    runTask(runTask(link->connect())->close());
    HeadConnection &connection = head.nextConnection();
    // The Head's side of the handshake may finish later than the link's, so its record is read
    // only after this wait.
    ASSERT_TRUE(connection.waitForHandshake());
    EXPECT_EQ(connection.record().generation, 1);
}

} // namespace
} // namespace kuvra
