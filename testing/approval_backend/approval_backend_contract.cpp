// What every implementation of the approval backend port does, whatever its far side.
#include "approval_backend_harness.h"

#include "approval/approval_request.h"

#include "sync/crypto_util.h"
#include "sync/errors.h"

#include "support/run_task.h"

namespace kuvra::testing {
namespace {

using approvals::ApprovalBackend;
using Json = nlohmann::json;

// The actor is taken from the backend, so the decision fits whichever device is signing. The time
// ends in 123 milliseconds, so it is not a whole second.
ApprovalDecision decisionBy(const ApprovalBackend &backend)
{
    return ApprovalDecision{
        .action = ApprovalActionType::approved,
        .request = "req-1",
        .step = "rs-1",
        .subject = QString(64, QLatin1Char('a')),
        .actor = backend.me(),
        .at = Timestamp(std::chrono::milliseconds(1714532400123)),
    };
}

TEST_P(ApprovalBackendContract, TellsWhoTheDeviceActsAs)
{
    const TestCompany &c = harness->company();
    struct Row {
        const TestDevice *device;
        const char *me;
        bool canConfigure;
    };
    // All four devices are made with a key store and a certificate requested, so the rows differ
    // by device alone. Only the owner's may configure.
    for (const Row &row : {Row{&c.owner, "p-owner", true}, Row{&c.admin, "p-admin", false},
             Row{&c.staff, "staff-b1", false}, Row{&c.member, "p-member", false}}) {
        const auto backend = harness->make(*row.device, true, true);
        EXPECT_EQ(backend->me(), row.me) << row.device->id().toStdString();
        EXPECT_EQ(backend->deviceId(), row.device->id());
        EXPECT_EQ(backend->companyId(), "co-test");
        EXPECT_EQ(backend->canConfigure(), row.canConfigure) << row.device->id().toStdString();
        EXPECT_EQ(backend->enrolment().certificate(), row.device->certificate());
    }
}

TEST_P(ApprovalBackendContract, SignsOnlyWithAKeyStoreAndACertificate)
{
    const TestCompany &c = harness->company();
    const auto owner = harness->make(c.owner, true, true);
    EXPECT_TRUE(approvals::canSignApprovals(*owner));
    // Three ways to be unable to sign: no key store, no approval certificate in the enrolment, and
    // a staff device that gets no certificate even though one is requested.
    for (const auto &backend : {harness->make(c.owner, false, true), harness->make(c.owner, true, false),
             harness->make(c.staff, true, true)}) {
        EXPECT_FALSE(approvals::canSignApprovals(*backend));
        // The message is part of the contract, so the error is caught and read here instead of
        // only being expected by type.
        try {
            runTask(backend->sign(decisionBy(*backend), "Approve: Price"));
            ADD_FAILURE() << "signed on " << backend->deviceId().toStdString();
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), "This phone holds no approval key");
        }
        EXPECT_THROW(
            runTask(backend->certify(c.adminApprover.certificate, "Make Ani an approver")), StateError);
    }
    // The refusals have to happen on the device: no call or command may have reached the far side.
    EXPECT_TRUE(harness->arrived().empty());
}

TEST_P(ApprovalBackendContract, ADecisionIsSignedWithTheApprovalCertificatesKey)
{
    const TestCompany &c = harness->company();
    const auto owner = harness->make(c.owner, true, true);
    const ApprovalDecision decision = decisionBy(*owner);
    const SignedDecision signedDecision = runTask(owner->sign(decision, "Approve: Price"));
    EXPECT_EQ(signedDecision.decision, decision);
    EXPECT_EQ(signedDecision.keyId, "owner-1");
    EXPECT_TRUE(
        verifyP256(c.ownerApprover.certificate.key, decision.signingBytes(), signedDecision.signature));
    // The owner's device has a key of its own beside the approval key, and a signature made with
    // that one would be wrong here.
    EXPECT_FALSE(verifyP256(c.owner.key.publicKey(), decision.signingBytes(), signedDecision.signature));

    // A certificate the owner's approval key signs is one the company takes.
    ApprovalCertificate draft
        = c.approval(TestCompany::keyFor("phone-x", 90), "phone-x", "p-x", c.ownerApprover.key, false);
    // With the old signature gone, the one checked below can only come from certify.
    draft.sig.reset();
    const ApprovalCertificate certified = runTask(owner->certify(draft, "Make X an approver"));
    ASSERT_TRUE(certified.sig.has_value());
    ApprovalDirectory directory(c.anchor);
    // The owner's certificate goes in first, because the new certificate is signed with its key.
    directory.add(c.ownerApprover.certificate);
    EXPECT_NO_THROW(directory.add(certified));
}

TEST_P(ApprovalBackendContract, CallsAndCommandsArriveAsGiven)
{
    const TestCompany &c = harness->company();
    const auto backend = harness->make(c.admin, true, true);
    // Answers are scripted per method before the calls, so a backend that changed the method name
    // would not find them.
    harness->answer("approval.actions", Json::array({{{"method", "pos.saveProduct"}}}));
    harness->answer("approval.cancel", {{"ok", true}});
    harness->fail("approval.flows", "forbidden", "Owners only");

    EXPECT_EQ(runTask(backend->call("approval.actions")), Json::array({{{"method", "pos.saveProduct"}}}));
    // The empty reason must arrive as an empty string and not be dropped.
    EXPECT_EQ(runTask(backend->command("approval.cancel", {{"id", "req-1"}, {"reason", ""}})),
        Json({{"ok", true}}));
    try {
        runTask(backend->call("approval.flows", {{"x", 1}}));
        ADD_FAILURE() << "no failure";
    } catch (const CallFailed &failure) {
        EXPECT_EQ(failure.code(), "forbidden");
        EXPECT_EQ(failure.message(), "Owners only");
    }

    const auto arrived = harness->arrived();
    // An ASSERT, because the lines below index three entries.
    ASSERT_EQ(arrived.size(), 3u);
    EXPECT_FALSE(arrived[0].command);
    EXPECT_EQ(arrived[0].method, "approval.actions");
    EXPECT_EQ(arrived[0].arguments, Json::object()); // {} when no arguments are given
    EXPECT_TRUE(arrived[1].command);
    EXPECT_EQ(arrived[1].arguments, Json({{"id", "req-1"}, {"reason", ""}}));
    EXPECT_FALSE(arrived[2].command);
    EXPECT_EQ(arrived[2].arguments, Json({{"x", 1}}));
}

TEST_P(ApprovalBackendContract, ChangesCarryOnlyTheApprovalTopicAndEverythingNotices)
{
    const auto backend = harness->make(harness->company().owner, true, true);
    TopicChanges changes = backend->changes();
    std::vector<QSet<QString>> heard;
    // The coroutine reaches heard and changes through the lambda's captures, so the lambda needs a
    // name that outlives it; calling a temporary lambda would leave the captures dangling after
    // the first suspension.
    auto listening = [&]() -> QCoro::Task<void> {
        while (true) {
            auto next = changes.next(); // a named local: GCC 12 may destroy a co_await temporary twice
            const auto notice = co_await next;
            if (!notice)
                co_return;
            heard.push_back(*notice);
            if (notice->contains("leave"))
                co_return;
        }
    };
    // The task runs at once up to its first wait, so the listener is waiting before the first
    // notice goes out.
    auto running = listening();
    // "leave" ends the loop above, so it doubles as a probe. If this notice got through, the loop
    // would stop here and the last check would fail. Expected to be heard are the empty notice,
    // which concerns everything, and the last one, which names the approval topic.
    harness->notify({"leave"});
    harness->notify({});
    harness->notify({"announcement", "leave"});
    harness->notify({"approval", "leave"});
    // Notices may arrive later, so the event loop is run until the closing one is heard.
    ASSERT_TRUE(spinUntil([&] { return !heard.empty() && heard.back().contains("leave"); }));
    for (const QSet<QString> &notice : heard)
        EXPECT_TRUE(notice.isEmpty() || notice.contains("approval"));
    EXPECT_TRUE(std::find(heard.begin(), heard.end(), QSet<QString>{}) != heard.end());
    // A notice that passes the filter keeps its other topics; it is not cut down to "approval".
    EXPECT_EQ(heard.back(), (QSet<QString>{"approval", "leave"}));
    changes.stop();
}

} // namespace
} // namespace kuvra::testing
