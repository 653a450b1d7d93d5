/*
 * Tests approvals signed on a phone, from the text a web page sends to the decision the Head
 * receives. HeadApprovals links backends to a scripted test Head and also serves as the harness
 * for the shared backend contract. BridgeRig puts a SigningBridge on top, with callbacks standing
 * for the decision sheet, the check that the console is showing, and the page that runs the reply
 * script. An ask is parsed, confirmed on the sheet, signed and sent as approval.decide, and the
 * answer returns as a script. The tests compare those scripts and the calls recorded by the Head.
 */
#include "kuvra_people/phone_approvals/phone_approval_backend.h"
#include "kuvra_people/shell/signing_bridge.h"

#include "kuvra_people/link_for.h"
#include "people_rig.h"

#include "approval_backend/approval_backend_harness.h"
#include "approval_backend/fake_approval_backend.h"
#include "core/i18n/language.h"
#include "sync/canonical_json.h"
#include "sync/errors.h"

#include "support/run_task.h"

#include <botan/ecdsa.h>
#include <botan/pubkey.h>
#include <gtest/gtest.h>

#include <deque>

namespace kuvra {
namespace {

using people_test::Json;
using people_test::SilentBrowser;
using testing::CallAnswer;
using testing::ReceivedCall;
using testing::runTask;
using testing::spinUntil;
using testing::TestCompany;
using testing::TestDevice;

// Looks the certificate up by device id among the owner's and the admin's approvers; another
// device gets nullopt and so is enrolled without one.
std::optional<ApprovalCertificate> approvalOf(const TestCompany &company, const QString &deviceId)
{
    for (const testing::TestApprover *approver : {&company.ownerApprover, &company.adminApprover})
        if (approver->certificate.device == deviceId)
            return approver->certificate;
    return std::nullopt;
}

// Backends over links to the test Head, whose answers the test scripts by call name; each
// scripted answer is used once, the last one for every later call.
class HeadApprovals final : public testing::ApprovalBackendHarness {
public:
    HeadApprovals()
    {
        // The link's own calls are answered before anything is recorded, so arrivals holds just
        // what the backends asked for and a test can expect it to be empty.
        head.script = [this](const ReceivedCall &call) {
            if (call.name == "head.info" || call.name == "relay.tokens")
                return CallAnswer::withResult(Json::object());
            arrivals.push_back({call.cmd.has_value(), call.name, call.arguments});
            auto found = scripts.find(call.name);
            if (found == scripts.end() || found->second.empty())
                return CallAnswer::withError("failed", "No answer scripted for " + call.name.toStdString());
            // Copied out before the pop, which would destroy the front element. With A and B
            // queued, the first call gets A and each later one gets B, because the last answer is
            // never popped.
            CallAnswer next = found->second.front();
            if (found->second.size() > 1)
                found->second.pop_front();
            return next;
        };
    }

    // The backends may keep their links after the harness; they are closed before its clock goes.
    ~HeadApprovals() override
    {
        // Closing is awaited for each link, so it is finished while the clock and the Head, both
        // members, still exist.
        for (const std::shared_ptr<ShellLink> &link : links)
            runTask(link->close());
    }

    const TestCompany &company() const override { return people_test::company(); }

    std::shared_ptr<approvals::ApprovalBackend> make(const TestDevice &device, bool keyStore, bool certificate) override
    {
        return makePhone(device, keyStore, certificate);
    }

    // The two flags take away one half of the signing ability each: without keyStore the backend
    // gets a null key store, without certificate the enrolment carries none. The device's own key
    // and the company's tokens are there in both cases.
    std::shared_ptr<PhoneApprovalBackend> makePhone(const TestDevice &device, bool keyStore = true,
                                                    bool certificate = true)
    {
        DeviceEnrolment enrolment(device.chain, company().anchor, company().secret,
                                  {QStringLiteral("127.0.0.1:%1").arg(head.port())}, std::nullopt,
                                  certificate ? approvalOf(company(), device.id()) : std::nullopt);
        ShellState state(SoftwareKeyRef{device.key.privateScalar()}, std::make_shared<SoftwareSigilbox>(), enrolment,
                         company().tokens);
        std::shared_ptr<ShellLink> link = linkFor(state, [](DeviceEnrolment) {}, [](QList<RelayToken>) {},
                                                  {.clock = &clock, .mdns = [](const QString &) {
                                                       return std::make_unique<SilentBrowser>();
                                                   }});
        // Kept so that notify can connect the link and the destructor can close it.
        links.push_back(link);
        return std::make_shared<PhoneApprovalBackend>(state, link, keyStore ? keys : nullptr);
    }

    void answer(const QString &method, Json result) override
    {
        // Adds to the queue and does not replace what is there. A test that wants another answer
        // than the one already scripted assigns the whole queue in scripts.
        scripts[method].push_back(CallAnswer::withResult(std::move(result)));
    }
    void fail(const QString &method, const std::string &code, const std::string &message) override
    {
        scripts[method].push_back(CallAnswer::withError(code, message));
    }
    std::vector<Arrival> arrived() override { return arrivals; }
    void notify(const QSet<QString> &topics) override
    {
        // connections[i] belongs to links[i]. The loop starts at the first link without a
        // connection, so links made since the last notify are picked up, and it awaits each
        // reconnect before taking the Head's next connection, which keeps the pairs in step.
        while (connections.size() < links.size()) {
            runTask(links[connections.size()]->reconnect());
            connections.push_back(&head.nextConnection());
        }
        Json names = Json::array();
        for (const QString &topic : topics)
            names.push_back(topic.toStdString());
        for (testing::HeadConnection *connection : connections)
            connection->sendChanged(names);
    }

    // The links and the bridge hold a pointer to this clock, so it has to outlive their use of it.
    testing::ManualClock clock;
    testing::TestHead head{people_test::company()};
    std::shared_ptr<testing::FakeApprovalKeys> keys = std::make_shared<testing::FakeApprovalKeys>(people_test::company());
    // Queued answers by call name; a missing or empty queue makes the call fail with "failed".
    std::map<QString, std::deque<CallAnswer>> scripts;
    std::vector<Arrival> arrivals;
    std::vector<std::shared_ptr<ShellLink>> links;
    std::vector<testing::HeadConnection *> connections;
};

} // namespace
} // namespace kuvra

namespace kuvra::testing {
// Runs the shared contract tests against the phone backend; the factory builds a new harness on
// each call, so no scripts or arrivals carry over.
INSTANTIATE_TEST_SUITE_P(Phone, ApprovalBackendContract,
                         ::testing::Values(ApprovalBackendTarget{
                             "Phone", [] { return std::make_unique<kuvra::HeadApprovals>(); }}),
                         approvalBackendTargetName);
} // namespace kuvra::testing

namespace kuvra {
namespace {

// Covers both readings of an ask: parse, which throws a FormatError with the message for the page,
// and idOf, which finds the id even when the rest is refused, so that the refusal can be
// addressed.
TEST(BridgeAsk, ParsesAsksAndRefusesTheRest)
{
    const QString longComment(2001, u'k');
    struct Case {
        QString text;
        const char *error; // nullptr: taken
        std::optional<QString> id;
    };
    // The id column separates two kinds of refusal. A bad type, request or input still yields
    // "a1", while broken JSON, an id with a space or one of 129 characters yields no id. The first
    // case also shows that an unknown field, "x", is ignored.
    const std::vector<Case> cases = {
        {R"({"id":"a-1","type":"decide","request":"req-1","input":{"action":"approved"},"x":1})", nullptr, "a-1"},
        {R"({"id":"a:1.b_c","type":"decide","request":"r","input":{"action":"rejected","comments":"  no  "}})", nullptr, "a:1.b_c"},
        {"{not json", "Not JSON", std::nullopt},
        {R"([1])", "Not an ask Kuvra takes", std::nullopt},
        {R"({"id":"a 1","type":"decide","request":"r","input":{"action":"approved"}})", "Not an ask Kuvra takes", std::nullopt},
        {R"({"id":"a1","type":"other","request":"r","input":{"action":"approved"}})", "Not an ask Kuvra takes", "a1"},
        {R"({"id":"a1","type":"decide","request":"r/1","input":{"action":"approved"}})", "Not an ask Kuvra takes", "a1"},
        {R"({"id":"a1","type":"decide","request":"r","input":"approved"})", "Not an ask Kuvra takes", "a1"},
        {QStringLiteral(R"({"id":"%1","type":"decide","request":"r","input":{"action":"approved"}})").arg(QString(129, u'a')),
         "Not an ask Kuvra takes", std::nullopt},
        {R"({"id":"a1","type":"decide","request":"r","input":{"action":"delegated"}})", "Delegate from Kuvra's own approvals", "a1"},
        {R"({"id":"a1","type":"decide","request":"r","input":{}})", "Approve or reject", "a1"},
        {R"({"id":"a1","type":"decide","request":"r","input":{"action":"escalated"}})", "Approve or reject", "a1"},
        {QStringLiteral(R"({"id":"a1","type":"decide","request":"r","input":{"action":"approved","comments":"%1"}})").arg(longComment),
         "The comment is too long", "a1"},
    };
    for (const Case &c : cases) {
        // Outside the try block, so idOf must not throw for any of these texts, not even for
        // broken JSON.
        EXPECT_EQ(BridgeAsk::idOf(c.text), c.id) << qPrintable(c.text.left(60));
        try {
            const BridgeAsk ask = BridgeAsk::parse(c.text);
            EXPECT_EQ(c.error, nullptr) << qPrintable(c.text.left(60));
        } catch (const FormatError &error) {
            // Stops here if a text that should be taken was refused, since the comparison below
            // needs a message to compare with.
            ASSERT_NE(c.error, nullptr) << qPrintable(c.text.left(60));
            EXPECT_EQ(error.message(), c.error) << qPrintable(c.text.left(60));
        }
    }
    // The second case has its comment padded with spaces, which parsing trims to "no"; a comment
    // of spaces alone becomes no comment.
    const BridgeAsk rejected = BridgeAsk::parse(cases[1].text);
    EXPECT_EQ(rejected.action, ApprovalActionType::rejected);
    EXPECT_EQ(rejected.comments, "no");
    EXPECT_EQ(BridgeAsk::parse(R"({"id":"a","type":"decide","request":"r","input":{"action":"approved","comments":"  "}})").comments,
              std::nullopt);
}

TEST(BridgeAsk, RepliesAndRefusals)
{
    EXPECT_EQ(bridgeRefused("cancelled").dump(), R"({"ok":false,"code":"cancelled"})");
    EXPECT_EQ(bridgeRefused("busy", QStringLiteral("Another decision is open")).dump(),
              R"({"ok":false,"code":"busy","message":"Another decision is open"})");
    const QString script = replyScript(QStringLiteral("a-1"), bridgeRefused("x", QString::fromUtf16(u"a\u2028b\u2029c\"")));
    EXPECT_EQ(script, QStringLiteral(R"(window.kuvraShellReply && window.kuvraShellReply("a-1", {"ok":false,"code":"x","message":"a\u2028b\u2029c\""});)"));
}

// The shape of one entry in the approval.approvers answer: the certificate's own fields with a
// name beside them.
Json approverJson(const ApprovalCertificate &certificate, const char *name)
{
    Json json = certificate.toJson();
    json["name"] = name;
    return json;
}

// The request that the bridge tests decide on. Its id is the one in BridgeRig::ask, and its flow
// and entity type match the flow and action that BridgeRig scripts.
Json waitingRequest()
{
    return Json::parse(R"({
      "id": "req-1", "status": "in_progress",
      "flow_id": "flow-1", "entity_type": "pos.saveProduct", "entity_id": "prod-9",
      "requester_id": "p-admin", "current_step": 1, "total_steps": 1, "notes": "Harga teh naik",
      "submitted_at": "2024-05-01T03:00:00.123Z", "created_at": "2024-05-01T03:00:00.123Z",
      "metadata": {"price": 15000, "name": "Teh"}})");
}

// The pending step of that request, assigned to p-owner, who is also the actor expected in the
// signed decision. Offering it in the inbox is what lets the owner decide; with an empty inbox the
// ask is refused.
Json waitingStep()
{
    return {{"id", "rs-1"}, {"request_id", "req-1"}, {"step_id", "st-rs-1"}, {"step_order", 1},
            {"assigned_to", "p-owner"}, {"status", "pending"}, {"created_at", "2024-05-01T03:00:00Z"}};
}

// Checks a P-256 signature with Botan directly. The key is an encoded curve point and the
// signature is the plain r and s pair, 32 bytes each, not DER.
bool verifiedWithBotan(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    try {
        const Botan::EC_Group group("secp256r1");
        const Botan::PointGFp point =
            group.OS2ECP(reinterpret_cast<const uint8_t *>(publicKey.constData()), static_cast<size_t>(publicKey.size()));
        const Botan::ECDSA_PublicKey key(group, point);
        Botan::PK_Verifier verifier(key, "EMSA1(SHA-256)", Botan::IEEE_1363);
        return verifier.verify_message(reinterpret_cast<const uint8_t *>(message.constData()),
                                       static_cast<size_t>(message.size()),
                                       reinterpret_cast<const uint8_t *>(signature.constData()),
                                       static_cast<size_t>(signature.size()));
    } catch (const std::exception &) {
        // Botan throws on bytes that are no point on the curve, so a malformed key counts as not
        // verified and does not end the test with an exception.
        return false;
    }
}

// A bridge for the owner's device whose page shows the console until the test says otherwise.
struct BridgeRig {
    // Declared first and so destroyed last: the backend and the bridge below use its links and
    // clock.
    HeadApprovals head;
    std::shared_ptr<PhoneApprovalBackend> backend;
    bool console = true;
    // What the sheet returns; nullopt means the person closed it without deciding.
    std::optional<approvals::DecisionResult> choice = approvals::DecisionResult{ApprovalActionType::approved, "ok"};
    // While set, the decision sheet stays open until it is cleared.
    bool holdSheet = false;
    // Counts the sheets opened, so a test can show that an ask was refused before the person saw
    // anything.
    int sheets = 0;
    QStringList scripts;
    std::shared_ptr<SigningBridge> bridge;

    // Scripts one answer for each call, and since a last answer is reused, the backend may ask as
    // often as it likes. The bridge's callbacks read the rig's fields when they run, so a test can
    // still change choice, console or holdSheet after construction.
    explicit BridgeRig(bool keyStore = true)
    {
        backend = head.makePhone(people_test::company().owner, keyStore, true);
        // The time the signed decision must carry as "at".
        head.clock.set(1714600000000);
        head.answer("approval.request",
                    {{"request", waitingRequest()}, {"steps", Json::array({waitingStep()})}, {"actions", Json::array()}});
        head.answer("approval.inbox", Json::array({{{"request", waitingRequest()}, {"step", waitingStep()}}}));
        head.answer("approval.actions", Json::parse(R"([{"method": "pos.saveProduct", "label": "Harga produk", "context_fields": {}}])"));
        head.answer("approval.approvers", Json::array({approverJson(people_test::company().ownerApprover.certificate, "Ani")}));
        head.answer("approval.flows", Json::parse(R"([{"id": "flow-1", "name": "Harga"}])"));
        head.answer("approval.decide", Json::object());
        bridge = std::make_shared<SigningBridge>(
            backend,
            [this](const approvals::PendingDecision &, const BridgeAsk &) -> QCoro::Task<std::optional<approvals::DecisionResult>> {
                // Counted before the wait, so a test can wait for the sheet to be open while it is
                // held.
                ++sheets;
                // Polls on the system clock, so the wait ends soon after holdSheet is cleared
                // without touching the rig's manual clock, which stamps the decision.
                while (holdSheet)
                    co_await sleepFor(Clock::system(), std::chrono::milliseconds(5));
                co_return choice;
            },
            [this]() -> QCoro::Task<bool> { co_return console; },
            [this](const QString &script) { scripts.append(script); }, &head.clock);
    }

    // The fixed id "ask-1" is the one reply expects, so the two have to change together.
    static QString ask(const char *action = "approved")
    {
        return QStringLiteral(R"({"id":"ask-1","type":"decide","request":"req-1","input":{"action":"%1"}})").arg(action);
    }

    QString reply(const char *result) const
    {
        return QStringLiteral(R"(window.kuvraShellReply && window.kuvraShellReply("ask-1", %1);)").arg(result);
    }

    // The arguments of each approval.decide that reached the Head; empty proves that no decision
    // left the phone.
    std::vector<Json> decided() const
    {
        std::vector<Json> found;
        for (const auto &arrival : head.arrivals)
            if (arrival.method == "approval.decide")
                found.push_back(arrival.arguments);
        return found;
    }
};

TEST(SigningBridge, SignsTheConfirmedDecisionAndSendsIt)
{
    BridgeRig rig;
    // The page asked for "approved" but the person rejects on the sheet. What is signed must be
    // the person's choice and comment.
    rig.choice = approvals::DecisionResult{ApprovalActionType::rejected, QStringLiteral("terlalu mahal")};
    runTask(rig.bridge->receive(BridgeRig::ask()));
    ASSERT_EQ(rig.scripts, QStringList{rig.reply(R"({"ok":true})")});
    const std::vector<Json> decided = rig.decided();
    ASSERT_EQ(decided.size(), 1u);
    // Two levels share a name: the outer "decision" is the signed envelope with key and sig, and
    // the inner one is the content that was signed.
    const Json &signedJson = decided.front()["decision"];
    const Json decision = signedJson["decision"];
    EXPECT_EQ(decision["action"], "rejected");
    EXPECT_EQ(decision["comments"], "terlalu mahal");
    EXPECT_EQ(decision["actor"], "p-owner");
    EXPECT_EQ(decision["at"], 1714600000000);
    EXPECT_EQ(signedJson["key"], people_test::company().owner.id().toStdString());
    // The signature travels as base64url, so the standard alphabet would misread "-" and "_".
    const QByteArray signature = QByteArray::fromBase64(QByteArray::fromStdString(signedJson["sig"].get<std::string>()),
                                                        QByteArray::Base64UrlEncoding);
    // The signed bytes are a fixed prefix followed by the canonical JSON of the inner decision.
    // Any difference in the prefix, key order or spacing makes the check fail.
    EXPECT_TRUE(verifiedWithBotan(people_test::company().ownerApprover.certificate.key,
                                  "kuvra-approval-v1 decision" + canonicalJsonBytes(decision), signature));
    // One decision asks the person for the key exactly once.
    EXPECT_EQ(rig.head.keys->prompts().size(), 1);
    EXPECT_FALSE(rig.bridge->busy());
}

// Each block builds its own rig, so scripts, arrivals and sheet counts start from nothing.
TEST(SigningBridge, Refusals)
{
    {
        BridgeRig rig;
        rig.choice.reset();
        runTask(rig.bridge->receive(BridgeRig::ask()));
        EXPECT_EQ(rig.scripts, QStringList{rig.reply(R"({"ok":false,"code":"cancelled"})")});
        EXPECT_TRUE(rig.decided().empty());
    }
    {
        BridgeRig rig;
        // Here the sheet is confirmed but the key prompt is refused; the page gets the same
        // "cancelled" as for a closed sheet, and nothing is sent.
        rig.head.keys->setPresenceRefused(true);
        runTask(rig.bridge->receive(BridgeRig::ask()));
        EXPECT_EQ(rig.scripts, QStringList{rig.reply(R"({"ok":false,"code":"cancelled"})")});
        EXPECT_TRUE(rig.decided().empty());
    }
    {
        BridgeRig rig;
        // Assigning the queue replaces the success scripted by the rig. The Head's code and
        // message reach the page unchanged.
        rig.head.scripts["approval.decide"] = {CallAnswer::withError("forbidden", "Not yours")};
        runTask(rig.bridge->receive(BridgeRig::ask()));
        EXPECT_EQ(rig.scripts, QStringList{rig.reply(R"({"ok":false,"code":"forbidden","message":"Not yours"})")});
    }
    {
        BridgeRig rig;
        // With no waiting step in the inbox the ask is refused before a sheet opens.
        rig.head.scripts["approval.inbox"] = {CallAnswer::withResult(Json::array())};
        runTask(rig.bridge->receive(BridgeRig::ask()));
        ASSERT_EQ(rig.scripts.size(), 1);
        EXPECT_TRUE(rig.scripts.front().contains(R"("code":"forbidden")")) << qPrintable(rig.scripts.front());
        EXPECT_EQ(rig.sheets, 0);
    }
    {
        BridgeRig rig(false);
        runTask(rig.bridge->receive(BridgeRig::ask()));
        EXPECT_EQ(rig.scripts,
                  QStringList{rig.reply(R"({"ok":false,"code":"forbidden","message":"This phone holds no approval key"})")});
        // A phone without a key store refuses without asking the Head anything.
        EXPECT_TRUE(rig.head.arrivals.empty());
    }
    {
        BridgeRig rig;
        runTask(rig.bridge->receive(BridgeRig::ask("delegated")));
        EXPECT_EQ(rig.scripts,
                  QStringList{rig.reply(R"({"ok":false,"code":"invalid","message":"Delegate from Kuvra's own approvals"})")});
        // This text has no readable id, so there is nothing to address a reply to; the count stays
        // at the one script from the ask before.
        runTask(rig.bridge->receive(QStringLiteral("{nope")));
        EXPECT_EQ(rig.scripts.size(), 1);
    }
}

TEST(SigningBridge, OneDecisionAtATimeAndOnlyToTheConsole)
{
    BridgeRig rig;
    rig.holdSheet = true;
    // Not awaited, because it cannot finish while the sheet is held; the test waits until the
    // sheet has opened.
    auto first = rig.bridge->receive(BridgeRig::ask());
    ASSERT_TRUE(spinUntil([&] { return rig.sheets == 1; }));
    runTask(rig.bridge->receive(BridgeRig::ask()));
    EXPECT_EQ(rig.scripts,
              QStringList{rig.reply(R"({"ok":false,"code":"busy","message":"Another decision is open"})")});
    // The view leaves the console while the sheet is open: the decision is still sent, but no
    // answer goes to the foreign page.
    rig.console = false;
    rig.holdSheet = false;
    ASSERT_TRUE(spinUntil([&] { return !rig.bridge->busy(); }));
    // Still the one "busy" reply, while the decision itself did reach the Head.
    EXPECT_EQ(rig.scripts.size(), 1);
    EXPECT_EQ(rig.decided().size(), 1u);
    // A message while a foreign page shows is dropped.
    runTask(rig.bridge->receive(BridgeRig::ask()));
    // The count stays at 1 from the first ask, so neither the busy one nor the dropped one opened
    // a sheet.
    EXPECT_EQ(rig.sheets, 1);
}

// Signing needs both the key store and the certificate. Each pair lacks one of them, and certify
// must throw the same StateError for both; returning normally is recorded as a failure.
TEST(PhoneApprovalBackend, SignsOnlyWithAnApprovalKey)
{
    HeadApprovals head;
    for (const auto &[keys, certificate] : std::vector<std::pair<bool, bool>>{{false, true}, {true, false}}) {
        const auto backend = head.makePhone(people_test::company().owner, keys, certificate);
        try {
            runTask(backend->certify(people_test::company().adminApprover.certificate, "x"));
            ADD_FAILURE();
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), "This phone holds no approval key");
        }
    }
}

} // namespace
} // namespace kuvra
