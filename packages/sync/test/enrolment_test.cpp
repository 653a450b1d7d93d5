/*
 * Runs device enrolment over loopback TCP against EnrolmentResponder, a test Head whose grant sets
 * what it hands out and whose faults make it misbehave. The tests adjust the responder, parse the
 * code it offers and pass both to enrolOverTcp(), which connects and calls enrolDevice(). Outcomes
 * are read on both sides: the returned Enrolment or rejection message, and the responder's record
 * of what it saw. The timeout test passes in a ManualClock, so its long waits pass through
 * advance() and not in real time.
 */
#include "sync/enrolment.h"

#include "head/enrolment_responder.h"
#include "head/test_head.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "sync/bytes.h"
#include "sync/calls.h"
#include "sync/session.h"
#include "sync/socket_channel.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::EnrolmentResponder;
using testing::ManualClock;
using testing::runTask;
using testing::spinUntil;
using testing::TestCompany;

// The name given here is the device id that the tests expect in the signed answer and in the
// issued certificate.
std::shared_ptr<P256SoftwareKey> newDeviceKey()
{
    return std::make_shared<P256SoftwareKey>(TestCompany::keyFor("phone-new", 900));
}

// The arguments are taken by value because the coroutine outlives the call expression, and
// references to temporaries would dangle after the first suspension. The clock in options is a
// pointer, so it has to outlive the task.
QCoro::Task<Enrolment> enrolOverTcp(quint16 port, std::shared_ptr<DeviceSigner> signer,
                                    std::optional<QByteArray> approvalKey, EnrolmentQr code,
                                    EnrolmentOptions options = {})
{
    auto connecting = SocketFrameChannel::connect("127.0.0.1", port, 5s);
    std::unique_ptr<FrameChannel> channel = co_await connecting;
    auto enrolling = enrolDevice(std::move(channel), std::move(approvalKey), std::move(signer),
                                 "Ana's laptop", std::move(code), options);
    Enrolment enrolment = co_await enrolling;
    co_return enrolment;
}

// Turns a refusal into its message for comparison. Other exception types pass through and fail the
// test, and "(accepted)" stands for an enrolment that went through.
std::string rejection(QCoro::Task<Enrolment> task)
{
    try {
        runTask(std::move(task));
    } catch (const EnrolmentRejected &rejected) {
        return rejected.message();
    }
    return "(accepted)";
}

TEST(Enrolment, EnrolsOverTcpAndOpensASessionWithTheIssuedChain)
{
    const TestCompany company;
    EnrolmentResponder head(company);
    head.grant.relay = "wss://relay.example/base/";
    // The offer's id depends on the token, so a fixed token gives the constant id expected below.
    head.grant.token = QByteArray(32, '\0');
    const quint16 port = head.listen();
    const EnrolmentQr code = EnrolmentQr::parse(head.codeText());
    const auto signer = newDeviceKey();
    const QByteArray approvalKey = TestCompany::keyFor("phone-new", 901).publicKey();

    const Enrolment enrolment = runTask(enrolOverTcp(port, signer, approvalKey, code));

    // An assertion and not an expectation, since front() on an empty list would be undefined
    // behaviour.
    ASSERT_EQ(head.records().size(), 1u);
    const testing::EnrolmentRecord &seen = *head.records().front();
    EXPECT_FALSE(seen.refusal) << *seen.refusal;
    EXPECT_TRUE(seen.deviceSignatureValid);
    EXPECT_TRUE(seen.offer.startsWith(R"({"id":"66687aadf862bd77","n":")")) << seen.offer.toStdString();
    EXPECT_EQ(seen.answer.at("label"), "Ana's laptop");
    EXPECT_EQ(seen.answer.at("device"), "phone-new");
    EXPECT_EQ(seen.answer.at("approve"), bytes::toStdString(bytes::toBase64Url(approvalKey)));

    EXPECT_EQ(enrolment.chain, seen.issued);
    EXPECT_EQ(enrolment.chain.first().device, "phone-new");
    EXPECT_EQ(enrolment.anchor, company.anchor);
    // The responder hands over nextSecret, and the session opened further down has to work with
    // that same value.
    EXPECT_EQ(enrolment.secret, company.nextSecret);
    EXPECT_EQ(enrolment.relay, QUrl("wss://relay.example/base/"));
    ASSERT_TRUE(enrolment.approval);
    EXPECT_EQ(enrolment.approval->key, approvalKey);
    EXPECT_EQ(enrolment.names, (EnrolmentNames{"Test Company", QString("Branch One")}));
    EXPECT_EQ(enrolment.tokens, company.tokens);
    // The device may finish before the responder has wound up its side, so the end is waited for
    // and not read at once.
    EXPECT_TRUE(head.waitFor([&] { return seen.ended; }));

    // The new chain is good for a session and a call with the company Head.
    testing::TestHead sessionHead(company);
    auto connecting = SocketFrameChannel::connect("127.0.0.1", sessionHead.port(), 3s);
    std::unique_ptr<FrameChannel> channel = runTask(std::move(connecting));
    // No certificate directory is passed. The anchor, chain and secret from the enrolment, with
    // the device's own key, have to be enough to open a session.
    auto handshake = initiateSession(std::move(channel), enrolment.anchor, nullptr,
                                     SessionIdentity(enrolment.chain, signer), {}, enrolment.secret);
    CallClient calls(runTask(std::move(handshake)), signer);
    const nlohmann::json answer = runTask(calls.call("head.info", {{"x", 1}}));
    EXPECT_EQ(answer.at("m"), "head.info");
    runTask(calls.close());
}

TEST(Enrolment, RefusesEveryWayTheHeadGetsItWrong)
{
    const TestCompany company;
    struct Case {
        const char *name;
        std::function<void(EnrolmentResponder &)> setUp;
        const char *message;
        bool answered; // whether the device sent its signed answer
    };
    // The answered column shows where the device stops. The Head's key and signature are checked
    // before the device signs anything, so those rows expect no answer. The certificates arrive
    // only after the answer, so a wrong one is found once it has been sent.
    for (const Case &c : std::vector<Case>{
             {"wrong head key", [](auto &h) { h.faults.wrongHeadKey = true; }, "Not the head the code names", false},
             {"bad signature", [](auto &h) { h.faults.badSignature = true; }, "Bad head signature", false},
             {"another device", [](auto &h) { h.faults.anotherDevice = true; }, "The certificate is not for this device", true},
             {"approval without key", [](auto &h) { h.faults.approvalWithoutKey = true; },
              "The approval certificate is not for this device", true},
         }) {
        // Faults and records belong to one responder, so each case gets a fresh one and reads its
        // own record at the front.
        EnrolmentResponder head(company);
        c.setUp(head);
        const EnrolmentQr code = EnrolmentQr::parse(head.codeText());
        EXPECT_EQ(rejection(enrolOverTcp(head.listen(), newDeviceKey(), std::nullopt, code)), c.message) << c.name;
        // The device can give up before the responder has finished recording, so answer is read
        // only once the record has ended.
        ASSERT_TRUE(head.waitFor([&] { return !head.records().empty() && head.records().front()->ended; })) << c.name;
        EXPECT_EQ(!head.records().front()->answer.is_null(), c.answered) << c.name;
    }

    // A code whose token the Head does not know: the Head hangs up at the offer.
    EnrolmentResponder head(company);
    const quint16 port = head.listen();
    const EnrolmentQr foreign = EnrolmentQr::parse(head.codeText());
    // Changed after the code was read, so the code still carries the earlier token. The device
    // learns no more than that the channel closed; the reason stands in the Head's record.
    head.grant.token = QByteArray(32, '\x01');
    EXPECT_EQ(rejection(enrolOverTcp(port, newDeviceKey(), std::nullopt, foreign)), "Channel closed");
    EXPECT_EQ(head.records().front()->refusal, "unknown offer id");
}

TEST(Enrolment, TakesTheRelayOnlyAsASecureWebSocketUrl)
{
    const TestCompany company;
    // Two have the wrong scheme, one has no host and one is no URL at all. An unusable relay is
    // dropped and the enrolment still succeeds, with relay left empty.
    for (const char *relay : {"ws://relay.example/", "https://relay.example/", "wss://", "not a url"}) {
        EnrolmentResponder head(company);
        head.grant.relay = relay;
        const Enrolment enrolment = runTask(
            enrolOverTcp(head.listen(), newDeviceKey(), std::nullopt, EnrolmentQr::parse(head.codeText())));
        EXPECT_EQ(enrolment.relay, std::nullopt) << relay;
    }
}

TEST(Enrolment, WaitsThirtySecondsPerMessageAndLongerForAHeadIssue)
{
    const TestCompany company;
    {
        ManualClock clock;
        EnrolmentResponder head(company);
        head.faults.silentAtOffer = true;
        // A QCoro task starts running when it is called, so the enrolment is already under way
        // while the test spins and moves the clock. rejection() merely collects its end.
        auto task = enrolOverTcp(head.listen(), newDeviceKey(), std::nullopt,
                                 EnrolmentQr::parse(head.codeText()), {&clock});
        // Time moves only once the Head has the offer, so the wait measured is the one for the
        // reply to it: 29 seconds are too few, 29 + 1 end it.
        ASSERT_TRUE(spinUntil([&] { return !head.records().empty() && !head.records().front()->offer.isEmpty(); }));
        clock.advance(29s);
        EXPECT_FALSE(task.isReady());
        clock.advance(1s);
        EXPECT_EQ(rejection(std::move(task)), "Enrolment timeout");
    }
    for (const DeviceRole role : {DeviceRole::staff, DeviceRole::head}) {
        ManualClock clock;
        EnrolmentResponder head(company);
        head.grant.role = role;
        head.faults.silentAtIssue = true;
        auto task = enrolOverTcp(head.listen(), newDeviceKey(), std::nullopt,
                                 EnrolmentQr::parse(head.codeText()), {&clock});
        ASSERT_TRUE(spinUntil([&] { return !head.records().empty() && head.records().front()->deviceSignatureValid; }));
        // Staff time out at this point. A Head's issue may take longer: at 30 + 899 = 929 seconds
        // the task still waits, and at 930 it gives up.
        clock.advance(30s);
        // Allows up to 100 ms of real time for pending events to run. With the head role the
        // condition is expected to stay false, so the result is ignored here and judged on the
        // next line.
        spinUntil([&] { return task.isReady(); }, 100ms);
        EXPECT_EQ(task.isReady(), role != DeviceRole::head);
        if (role == DeviceRole::head) {
            clock.advance(899s);
            spinUntil([&] { return task.isReady(); }, 100ms);
            EXPECT_FALSE(task.isReady());
            clock.advance(1s);
        }
        EXPECT_EQ(rejection(std::move(task)), "Enrolment timeout");
    }
}

} // namespace
} // namespace kuvra
