/*
 * Runs the join by typed code over a test relay, from the code to an enrolled device that opens a
 * session. The device side goes to the join point derived from the code, exchanges SPAKE2 messages
 * there, and receives an offer that it uses to enrol on the same channel. JoinResponder plays the
 * head: it must be hosted at the relay before the device dials, its faults spoil single steps, and
 * its record shows what it received and refused. Tests wait for the head or the relay before they
 * read such records, because both work alongside the device.
 */
#include "sync/enrolment.h"
#include "sync/join_with_code.h"
#include "sync/spake2.h"

#include "head/join_responder.h"
#include "head/test_head.h"
#include "relay/test_certificates.h"
#include "relay/test_relay.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "sync/bytes.h"
#include "sync/calls.h"
#include "sync/canonical_json.h"
#include "sync/relay_channel.h"
#include "sync/session.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::EnrolmentResponder;
using testing::JoinResponder;
using testing::ManualClock;
using testing::runTask;
using testing::spinUntil;
using testing::TestCertificates;
using testing::TestCompany;
using testing::TestRelay;

// The code the head holds in these tests. 7K3MP9QY, used as the wrong code, shares its first three
// characters and so leads to the same join point; the mistake shows only in the key exchange.
const QString typed = "7K3MP9QX";

// The options keep a pointer to the clock, so the clock must outlive whatever is dialled with
// them.
RelayOptions trusting(Clock &clock = Clock::system())
{
    RelayOptions options;
    options.clock = &clock;
    options.tls = TestCertificates::get().clientConfiguration();
    return options;
}

// The device's half up to the offer. text is taken by value so that it lives in the coroutine's
// frame, while relay and clock are references and must outlive the task. The same clock goes to
// the dial and to the exchange, so one ManualClock drives both.
QCoro::Task<JoinedByCode> joinAt(const TestRelay &relay, QString text, Clock &clock = Clock::system())
{
    const JoinCode code = JoinCode::parse(text);
    auto joining = joinAtRelay(relay.url(), code.joinPoint(), trusting(clock));
    std::unique_ptr<FrameChannel> channel = co_await joining;
    auto exchanging = joinWithCode(std::move(channel), code, {&clock});
    JoinedByCode joined = co_await exchanging;
    co_return joined;
}

// Runs the task to its end and gives the refusal's text. A join that succeeds gives "(accepted)",
// which matches no expected message, and an exception other than JoinRefused passes through and
// fails the test. An off-curve pB must therefore also arrive as a JoinRefused.
std::string refusal(QCoro::Task<JoinedByCode> task)
{
    try {
        runTask(std::move(task));
    } catch (const JoinRefused &refused) {
        return refused.message();
    }
    return "(accepted)";
}

TEST(JoinByCode, JoinsEnrolsOnTheSameChannelAndDialsTheMeetingPointWithAToken)
{
    const TestCompany company;
    TestRelay relay;
    EnrolmentResponder enrolment(company);
    // The grant has to name the relay started just above, because the device later dials the
    // address that its enrolment returns.
    enrolment.grant.relay = relay.url().toString();
    JoinResponder head(typed, enrolment);
    head.hostAt(relay);

    JoinedByCode joined = runTask(joinAt(relay, "7k3m-p9qx"));
    // Both sides are compared as parsed and printed again, so differences in how the offer was
    // written do not count.
    EXPECT_EQ(joined.code.toString(), EnrolmentQr::parse(enrolment.codeText()).toString());
    const auto signer = std::make_shared<P256SoftwareKey>(TestCompany::keyFor("phone-new", 900));
    // The channel is moved on from the join, so enrolment makes no second dial; the single visit
    // checked below depends on this.
    auto enrolling = enrolDevice(std::move(joined.channel), std::nullopt, signer, "Phone", joined.code);
    const Enrolment enrolled = runTask(std::move(enrolling));
    ASSERT_TRUE(head.waitForEnd());
    // The streamed text is evaluated only when the check fails, so the empty optional is not
    // dereferenced on success.
    EXPECT_FALSE(head.record().refusal) << *head.record().refusal;
    EXPECT_TRUE(head.record().cAValid);
    EXPECT_TRUE(head.record().enrolment.deviceSignatureValid);
    EXPECT_EQ(enrolled.chain, head.record().enrolment.issued);
    ASSERT_TRUE(enrolled.relay);

    // Neither the code nor its scalar crossed the relay in any form.
    ASSERT_EQ(relay.visits().size(), 1u);
    const auto &visit = *relay.visits().front();
    EXPECT_EQ(visit.authorization, std::nullopt);
    const QByteArray w = JoinResponder::scalarOf(typed);
    // Joining the path and messages end to end can add a match across a boundary but cannot hide
    // one, so the search errs on the strict side.
    QByteArray everything = visit.path;
    for (const QByteArray &message : visit.binaryFromDevice)
        everything += message;
    // The code is looked for plain, with its hyphen, and by its second half alone; the scalar raw
    // and in hex; and both in base64url.
    for (const QByteArray &secret : {typed.toUtf8(), QByteArray("7K3M-P9QX"), QByteArray("P9QX"), w, w.toHex(),
                                     bytes::toBase64Url(w), bytes::toBase64Url(typed.toUtf8())})
        EXPECT_FALSE(everything.contains(secret)) << secret.toStdString();
    EXPECT_EQ(visit.binaryFromDevice.size(), 4); // pA, cA, the offer and the device's answer

    // With the enrolment, the device dials the day's meeting point with a token and calls.
    testing::TestHead sessionHead(company);
    // The point is computed once and used by both head and device, so a change of day during the
    // test cannot send them to different points.
    const QString point = enrolled.secret.meetingPoint(QDateTime::currentDateTimeUtc());
    sessionHead.hostAt(relay, point);
    auto dialling = dialRelay(*enrolled.relay, point, enrolled.tokens.first(), trusting());
    std::unique_ptr<FrameChannel> channel = runTask(std::move(dialling));
    auto handshake = initiateSession(std::move(channel), enrolled.anchor, nullptr,
                                     SessionIdentity(enrolled.chain, signer), {}, enrolled.secret);
    CallClient calls(runTask(std::move(handshake)), signer);
    EXPECT_EQ(runTask(calls.call("head.info")).at("m"), "head.info");
    // The newest visit is the session's dial. Unlike the join's visit, which had no authorization,
    // it carries the first token from the enrolment.
    EXPECT_EQ(relay.visits().back()->authorization, enrolled.tokens.first().header());
    runTask(calls.close());
}

TEST(JoinByCode, RefusesEveryWayTheHeadGetsItWrongAndClosesTheChannel)
{
    const TestCompany company;
    // The fault is applied to the head before it is hosted. The first row leaves the head correct
    // and gets the code wrong on the device's side instead.
    struct Case {
        const char *name;
        std::function<void(testing::JoinFaults &)> fault;
        QString code; // what the person types
        const char *message;
    };
    // A mistyped code, a head with another code and a spoiled cB all read "Wrong code", since each
    // shows only as a confirmation that does not match. "No offer" needs a confirmation that
    // succeeded first.
    for (const Case &c : std::vector<Case>{
             {"typed code one off", [](auto &) {}, "7K3MP9QY", "Wrong code"},
             {"head with another code", [](auto &f) { f.wrongCode = true; }, typed, "Wrong code"},
             {"pB off the curve", [](auto &f) { f.offCurvePb = true; }, typed, "Not a P-256 point"},
             {"wrong cB", [](auto &f) { f.wrongCb = true; }, typed, "Wrong code"},
             {"no offer", [](auto &f) { f.noOffer = true; }, typed, "No offer"},
         }) {
        TestRelay relay;
        EnrolmentResponder enrolment(company);
        JoinResponder head(typed, enrolment);
        c.fault(head.faults);
        head.hostAt(relay);
        EXPECT_EQ(refusal(joinAt(relay, c.code)), c.message) << c.name;
        ASSERT_TRUE(relay.waitForVisits(1));
        // The refusal reaches the test before the relay has seen the close, so this polls. The
        // wait for a visit above makes front() valid.
        EXPECT_TRUE(spinUntil([&] { return relay.visits().front()->ended; })) << c.name;
        EXPECT_TRUE(head.waitForEnd()) << c.name;
    }
}

// A device that goes on without checking cB still cannot get the offer: the Head checks cA.
TEST(JoinByCode, TheHeadRefusesAWrongCode)
{
    const TestCompany company;
    TestRelay relay;
    EnrolmentResponder enrolment(company);
    JoinResponder head(typed, enrolment);
    head.hostAt(relay);

    const JoinCode wrong = JoinCode::parse("7K3MP9QY");
    auto joining = joinAtRelay(relay.url(), wrong.joinPoint(), trusting());
    std::unique_ptr<RelayChannel> channel = runTask(std::move(joining));
    // This drives the device's side by hand, without joinWithCode, so that it can send cA where
    // the real device would already have stopped.
    Spake2 side = Spake2::start("kuvra-sync-v1 join device", "kuvra-sync-v1 join head", wrong.w());
    channel->send(canonicalJsonBytes({{"pA", bytes::toStdString(bytes::toBase64Url(side.message()))},
                                      {"t", "join"}, {"v", 1}}));
    std::optional<QByteArray> answer;
    // The captures live in the lambda object and not in the coroutine's frame, so the lambda needs
    // a name and must outlive the task it returns.
    auto reading = [&]() -> QCoro::Task<void> {
        auto next = channel->incoming().next();
        answer = co_await next;
    };
    runTask(reading());
    ASSERT_TRUE(answer);
    const nlohmann::json message = nlohmann::json::parse(answer->toStdString());
    // finish succeeds although the codes differ: the two sides simply derive different keys, and
    // only the exchange of confirmations reveals it.
    const Spake2Keys keys = side.finish(bytes::fromBase64Url(message.at("pB").get<std::string>()));
    channel->send(canonicalJsonBytes({{"cA", bytes::toStdString(bytes::toBase64Url(keys.confirmationA()))}}));
    // The head handles cA in its own time, so its refusal is polled for before the record is
    // checked.
    ASSERT_TRUE(spinUntil([&] { return head.record().refusal.has_value(); }));
    EXPECT_EQ(head.record().refusal, "Wrong code");
    EXPECT_FALSE(head.record().cAValid);
    runTask(channel->close());
    EXPECT_TRUE(head.waitForEnd());
}

TEST(JoinByCode, GivesUpAfterThirtySecondsOfSilence)
{
    const TestCompany company;
    TestRelay relay;
    EnrolmentResponder enrolment(company);
    JoinResponder head(typed, enrolment);
    head.faults.silent = true;
    head.hostAt(relay);
    ManualClock clock;
    auto task = joinAt(relay, typed, clock);
    // Time moves only once the head holds pA, so the device is in the middle of the exchange when
    // the clock advances.
    ASSERT_TRUE(spinUntil([&] { return !head.record().pA.isEmpty(); }));
    clock.advance(29s);
    EXPECT_FALSE(task.isReady());
    // 29 + 1 reaches thirty seconds exactly: the task is still pending one second before the limit
    // and ends on it, with hardly any real waiting.
    clock.advance(1s);
    EXPECT_EQ(refusal(std::move(task)), "Join timeout");
    EXPECT_TRUE(head.waitForEnd());
}

} // namespace
} // namespace kuvra
