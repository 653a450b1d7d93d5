/*
 * Drives the controller against a test Head in the same process and checks three things: the state
 * it shows, the text it leaves in the vault, and the calls the Head receives. A test fills the
 * vault and scripts the Head's answers first, then starts the controller and waits on the event
 * loop until a condition holds. Time moves only by hand on two clocks, one for the controller's
 * link and one for answers the Head delays, so a test decides which comes first. The last two
 * tests build the controller through a provider container instead of the rig.
 */
#include "kuvra_people/kuvra_controller.h"
#include "kuvra_people/backup_copy.h"

#include "core/providers/provider_container.h"
#include "sync/enrolment_qr.h"

#include "people_rig.h"

#include "../../head_link/test/fake_keys.h"

#include "head/enrolment_responder.h"
#include "head/join_responder.h"
#include "head_link/head_link.h"
#include "head_link/prepared_owner.h"
#include "relay/test_certificates.h"
#include "relay/test_relay.h"
#include "support/run_task.h"
#include "sync/bytes.h"
#include "sync/errors.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using people_test::company;
using people_test::Json;
using people_test::RecordingNotifier;
using people_test::SilentBrowser;
using testing::CallAnswer;
using testing::EnrolmentResponder;
using testing::FixedApprovalKeys;
using testing::FakeKeyring;
using testing::JoinResponder;
using testing::ManualClock;
using testing::ReceivedCall;
using testing::runTask;
using testing::spinUntil;
using testing::TestCertificates;
using testing::TestRelay;

// Lets the event loop run for a while, for steps that must not happen.
void idle(std::chrono::milliseconds time = std::chrono::milliseconds(150))
{
    // The condition never holds, so this lasts for the whole time given. A step that takes longer
    // than that would go unnoticed by the checks that follow.
    spinUntil([] { return false; }, time);
}

// Records what the workspace does with backup copies.
class RecordingBackups final : public BackupCopyStore {
public:
    // Leaving the workspace must clear the backup copy exactly once, and one test reads this count
    // to prove it.
    int clears = 0;
    QCoro::Task<std::optional<KeptBackup>> kept() override { co_return std::nullopt; }
    QCoro::Task<std::unique_ptr<BackupCopyWriter>> write(QString) override
    {
        // With no co_return in the body this is a plain function, not a coroutine, so the error is
        // thrown at the call itself and not when a task is awaited.
        throw StateError("This store keeps no copies");
    }
    QCoro::Task<void> share(QWidget *) override { co_return; }
    QCoro::Task<void> clear() override
    {
        ++clears;
        co_return;
    }
};

// The controller of a computer with the test Head on 127.0.0.1, whose answers the test scripts
// by call name; the Head's delays run on a clock of their own.
struct Rig {
    // Both clocks are declared before the Head, so they are built before it and destroyed after
    // it. The link holds a pointer to this one through options().
    ManualClock clock;
    ManualClock headClock;
    testing::TestHead head{company(), headClock};
    std::map<QString, std::function<CallAnswer(const ReceivedCall &)>> answers;
    std::vector<ReceivedCall> calls;
    Json info = Json::object(); // the controller's "head.info"
    std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
    std::shared_ptr<KuvraConfig> config = std::make_shared<KuvraConfig>();
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::shared_ptr<RecordingBackups> backups = std::make_shared<RecordingBackups>();
    std::shared_ptr<FakeKeyring> keys = std::make_shared<FakeKeyring>();
    std::unique_ptr<KuvraController> controller;
    // Counts change signals from start() onwards. Tests compare it before and after an event to
    // show that nothing was announced.
    int emissions = 0;

    Rig()
    {
        head.script = [this](const ReceivedCall &call) {
            // The call is recorded before it is answered, so a scripted answer that counts calls
            // already sees the current one: on the first "terms.status", called("terms.status") is
            // 1 inside the handler.
            calls.push_back(call);
            // An answer scripted by the test wins over all the defaults below, including both
            // kinds of "head.info".
            if (const auto found = answers.find(call.name); found != answers.end())
                return found->second(call);
            // Both the link and the controller ask "head.info", and only the arguments tell them
            // apart. The call without arguments gets a fixed answer, so what a test puts in info
            // reaches the controller alone.
            if (call.name == "head.info")
                return CallAnswer::withResult(call.arguments.empty() ? Json{{"secret", 0}} : info);
            if (call.name == "terms.status")
                return CallAnswer::withResult({{"needs", Json::array()}});
            if (call.name == "notices.since")
                return CallAnswer::withResult({{"latest", 0}});
            // Leaving has to manage without a reply to this call, which is why the test that
            // leaves moves the link's clock forward while the call is open.
            if (call.name == "push.unregister")
                return CallAnswer::none();
            // Any other call succeeds with an empty object, so a call the test did not expect
            // shows up only in the recorded list and not as an error.
            return CallAnswer::withResult(Json::object());
        };
        config->keyStore = keys;
        config->approvalKeys = std::make_shared<FixedApprovalKeys>(testing::TestCompany::keyFor("approval", 931).publicKey());
        config->deviceLabel = QStringLiteral("Ana's computer");
        config->notifier = notifier;
        // The cases on versions are measured against this one: an "oldest" of 2.3.0 is equal and
        // leaves nothing, while a "latest" of 2.4.0 is newer and is kept.
        config->version = DeviceVersion{.version = QStringLiteral("2.3.0"), .arch = QStringLiteral("x86_64")};
        config->backups = backups;
        config->unmetered = []() -> QCoro::Task<bool> { co_return true; };
    }

    // The link closes on the event loop; the Head and the clocks must outlive that.
    ~Rig()
    {
        // A destructor's body runs before the members are destroyed, so the Head and both clocks
        // still exist while the loop runs for these 50 ms.
        controller.reset();
        idle(std::chrono::milliseconds(50));
    }

    KuvraControllerOptions options()
    {
        KuvraControllerOptions options;
        // The link waits on this manual clock, so a lost connection is retried only after a test
        // advances it by the retry delay.
        options.link.clock = &clock;
        options.link.relayTls = TestCertificates::get().clientConfiguration();
        options.link.mdns = [](const QString &) { return std::make_unique<SilentBrowser>(); };
        return options;
    }

    ShellState ownerState(QStringList hosts = {}, std::optional<QUrl> relay = {}) const
    {
        // With no hosts given, the enrolment points at this rig's own Head on the port it happens
        // to listen on.
        if (hosts.isEmpty())
            hosts = {local()};
        const auto &owner = company().owner;
        DeviceEnrolment enrolment(owner.chain, company().anchor, company().secret, hosts, relay);
        return ShellState(SoftwareKeyRef{owner.key.privateScalar()}, std::make_shared<SoftwareSigilbox>(),
                          enrolment, company().tokens);
    }

    QString local() const { return QStringLiteral("127.0.0.1:%1").arg(head.port()); }

    // Writes the state in the vault's own format. Tests that need an enrolled computer call it
    // before start(), so that the controller finds the enrolment on its first read.
    void store(const ShellState &state) { runTask(state.save(*vault)); }

    void start()
    {
        // The signal is connected after construction, so anything emitted inside the constructor
        // is not counted. The connection ends with the controller, which the rig destroys before
        // itself.
        controller = std::make_unique<KuvraController>(config, vault, options());
        QObject::connect(controller.get(), &ChangeNotifier::changed, [this] { ++emissions; });
    }

    const KuvraPhase &phase() const { return controller->state().value(); }
    const Enrolled &enrolled() const { return std::get<Enrolled>(phase()); }
    // Asks hasValue() first, so it can be polled while the state is still loading. enrolled() has
    // no such check: std::get throws in any other phase, so tests wait for this, or for a call
    // only an enrolled controller makes, before using it.
    bool isEnrolled() const { return controller->state().hasValue() && std::holds_alternative<Enrolled>(phase()); }

    // Keeps a missing key apart from an empty text. For the service list the two differ: no key
    // means the list is unknown, an empty text means it is known to be empty.
    std::optional<QString> stored(const QString &key) const
    {
        const auto found = vault->values().find(key);
        return found == vault->values().end() ? std::nullopt : std::optional<QString>(*found);
    }
    ShellState storedState() const
    {
        // Reads back from the vault's text and not from the controller, so it shows what a restart
        // would load. The key must be present, because the optional is dereferenced unchecked.
        return ShellState::fromJson(Json::parse(stored(ShellState::vaultKey)->toStdString()), keys);
    }

    // The controller's own "head.info" calls, which carry the app's version.
    std::size_t infoReads() const
    {
        return std::count_if(calls.begin(), calls.end(),
                             [](const ReceivedCall &c) { return c.name == "head.info" && c.arguments.contains("app"); });
    }
    std::size_t called(const QString &name) const
    {
        return std::count_if(calls.begin(), calls.end(), [&](const ReceivedCall &c) { return c.name == name; });
    }
    // Positions follow the order in which the Head received the calls, so comparing two of them
    // shows which came first. With withApp set, the link's own "head.info" calls are passed over.
    std::optional<std::size_t> firstIndex(const QString &name, bool withApp = false) const
    {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].name == name && (!withApp || calls[i].arguments.contains("app")))
                return i;
        return std::nullopt;
    }
};

Json termsEntry(const std::string &version)
{
    // The texts carry the version, so a test can tell which document it got: termsEntry("p3")
    // reads "Terms p3" in English.
    return {{"version", version}, {"texts", {{"id", "Ketentuan " + version}, {"en", "Terms " + version}}}};
}

TEST(KuvraController, AStoredClearanceOpensTheWorkspaceAtOnceAndTheBackupWaitsForTheServiceList)
{
    Rig rig;
    rig.store(rig.ownerState());
    runTask(rig.vault->write(termsKey, "cleared"));
    // An empty text is a known list with no services. It lacks "backup", so the backup has to wait
    // until the Head names that service.
    runTask(rig.vault->write(servesKey, ""));
    runTask(rig.vault->write(backOfficeKey, "yes"));
    rig.info = {{"services", {"backup", "pos"}}, {"backOffice", true}};
    // The terms check waits on the Head's clock, so nothing clears the terms but the vault.
    rig.answers["terms.status"] = [](const ReceivedCall &) {
        CallAnswer answer = CallAnswer::withResult({{"needs", Json::array()}});
        answer.delay = std::chrono::seconds(60);
        return answer;
    };

    rig.start();
    ASSERT_TRUE(spinUntil([&] { return rig.isEnrolled(); }));
    EXPECT_TRUE(std::holds_alternative<TermsCleared>(rig.enrolled().terms));
    // The wait above ends as soon as the workspace is open, so these values are still the ones
    // from the vault; the Head's answer with two services is checked further down.
    EXPECT_EQ(rig.enrolled().serves, QSet<QString>{});
    EXPECT_TRUE(rig.enrolled().backOffice);

    ASSERT_TRUE(spinUntil([&] { return rig.called("backup.latest") > 0; }));
    // The watcher started with the clearance, before the Head had said anything.
    EXPECT_GT(rig.called("notices.since"), 0u);
    ASSERT_TRUE(rig.firstIndex("head.info", true));
    // The order matters here: a "backup.latest" sent before the first "head.info" would mean that
    // the backup ran on the stored list, which has no such service.
    EXPECT_LT(*rig.firstIndex("head.info", true), *rig.firstIndex("backup.latest"));
    EXPECT_EQ(rig.enrolled().serves, (QSet<QString>{"backup", "pos"}));
    // The set is stored as its entries in sorted order joined by commas, so the text does not
    // depend on how the set is ordered in memory.
    EXPECT_EQ(rig.stored(servesKey), "backup,pos");

    // The controller's "head.info" carries the app's version; the link's own asks with nothing.
    const auto own = std::find_if(rig.calls.begin(), rig.calls.end(),
                                  [](const ReceivedCall &c) { return c.name == "head.info" && c.arguments.empty(); });
    EXPECT_NE(own, rig.calls.end());
    EXPECT_EQ(rig.calls[*rig.firstIndex("head.info", true)].arguments,
              (Json{{"app", rig.config->version->toJson()}}));
}

TEST(KuvraController, FollowsTheHeadsInformationAndStoresNothingHalfWay)
{
    const QUrl oldRelay("wss://old-relay.example/");
    struct Case {
        const char *name;
        Json info;
        std::optional<QString> storedBackOffice, storedServes;
        bool backOffice;
        // No value means the Head has never named its services, which is different from an empty
        // set. servesText below is the same expectation as the vault holds it.
        std::optional<QSet<QString>> serves;
        std::optional<QString> servesText;
        // Every case starts with oldRelay stored. No value here therefore means that an answer
        // without a relay removed it, while oldRelay means that it was named again or that the
        // reading ended before it got that far.
        std::optional<QUrl> relay;
        std::optional<QString> oldest, latest;
        bool moving = false;
    };
    const QSet<QString> ab{"a", "b"};
    // The malformed cases at the end show the order of reading. A bad moving time leaves
    // backOffice off although the answer turns it on, so the time is read first. Bad hosts still
    // let the empty service list through but leave the relay alone, so they are read between those
    // two.
    const std::vector<Case> cases = {
        {"no backOffice turns it off", Json::object(), "yes", "a,b", false, ab, "a,b", std::nullopt},
        {"backOffice exactly true", {{"backOffice", true}, {"relay", oldRelay.toString().toStdString()}}, "no",
         std::nullopt, true, std::nullopt, std::nullopt, oldRelay},
        {"backOffice as text is off", {{"backOffice", "true"}}, "yes", std::nullopt, false, std::nullopt,
         std::nullopt, std::nullopt},
        {"an empty service list is known and empty", {{"services", Json::array()}}, std::nullopt, std::nullopt,
         false, QSet<QString>{}, "", std::nullopt},
        {"services sorted, entries by their text", {{"services", {"pos", "backup", 3}}}, std::nullopt, "a,b",
         false, QSet<QString>{"pos", "backup", "3"}, "3,backup,pos", std::nullopt},
        {"services of the wrong type keep the set", {{"services", "pos"}}, std::nullopt, "a,b", false, ab, "a,b",
         std::nullopt},
        {"a new relay", {{"relay", "wss://new-relay.example/"}}, std::nullopt, std::nullopt, false, std::nullopt,
         std::nullopt, QUrl("wss://new-relay.example/")},
        {"versions: equal is not kept, newer is",
         {{"oldest", {{"kuvra", "2.3.0"}}}, {"latest", {{"kuvra", "2.4.0"}, {"till", "9.0"}}}}, std::nullopt,
         std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "2.4.0"},
        {"version of the wrong type", {{"oldest", {{"kuvra", 3}}}, {"latest", "2.9"}}, std::nullopt, std::nullopt,
         false, std::nullopt, std::nullopt, std::nullopt},
        {"an empty host list is ignored", {{"hq", {{"hosts", Json::array()}}}}, std::nullopt, std::nullopt, false,
         std::nullopt, std::nullopt, std::nullopt},
        {"a moving time", {{"moving", "2026-03-01T10:00:00Z"}, {"relay", oldRelay.toString().toStdString()}},
         std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, oldRelay, std::nullopt, std::nullopt, true},
        // Answers of the wrong shape end the reading where they go wrong.
        {"not an object", Json::array({1, 2}), "yes", "a,b", true, ab, "a,b", oldRelay},
        {"a moving time that is not one", {{"moving", "soon"}, {"backOffice", true}}, "no", "a,b", false, ab,
         "a,b", oldRelay},
        {"hosts that are not texts", {{"services", Json::array()}, {"hq", {{"hosts", {1}}}}}, std::nullopt,
         std::nullopt, false, QSet<QString>{}, "", oldRelay},
        {"a relay that is not an address", {{"relay", "not a url"}}, std::nullopt, std::nullopt, false,
         std::nullopt, std::nullopt, oldRelay},
    };
    for (const Case &k : cases) {
        Rig rig;
        rig.store(rig.ownerState({}, oldRelay));
        if (k.storedBackOffice)
            runTask(rig.vault->write(backOfficeKey, *k.storedBackOffice));
        if (k.storedServes)
            runTask(rig.vault->write(servesKey, *k.storedServes));
        rig.info = k.info;
        rig.start();
        ASSERT_TRUE(spinUntil([&] { return rig.infoReads() > 0; })) << k.name;
        // infoReads() rises when the Head receives the question, before the answer is back. This
        // wait gives the controller time to apply and store it.
        idle();
        const Enrolled &now = rig.enrolled();
        EXPECT_EQ(now.backOffice, k.backOffice) << k.name;
        // The vault is written only when the value changes. With nothing stored and backOffice
        // off, the key must stay absent and not become "no"; with "yes" stored and backOffice off,
        // it must become "no".
        if (k.backOffice != (k.storedBackOffice == "yes"))
            EXPECT_EQ(rig.stored(backOfficeKey), k.backOffice ? "yes" : "no") << k.name;
        else
            EXPECT_EQ(rig.stored(backOfficeKey), k.storedBackOffice) << k.name;
        EXPECT_EQ(now.serves, k.serves) << k.name;
        EXPECT_EQ(rig.stored(servesKey), k.servesText) << k.name;
        EXPECT_EQ(rig.storedState().enrolment().relay(), k.relay) << k.name;
        // The relay has to reach the running link as well as the vault, or a new one would count
        // only after a restart.
        EXPECT_EQ(now.link->link().relay(), k.relay) << k.name;
        EXPECT_EQ(now.oldest, k.oldest) << k.name;
        EXPECT_EQ(now.latest, k.latest) << k.name;
        EXPECT_EQ(rig.storedState().moving().has_value(), k.moving) << k.name;
        EXPECT_EQ(now.phone.moving().has_value(), k.moving) << k.name;
        // No case here may change the hosts. The one with an empty list matters most, since taking
        // it over would leave the computer with no address for its Head.
        EXPECT_EQ(rig.storedState().enrolment().hosts(), QStringList{rig.local()}) << k.name;
    }
}

TEST(KuvraController, AMovingTimeIsStoredOnce)
{
    Rig rig;
    rig.store(rig.ownerState());
    rig.info = {{"moving", "2026-03-01T10:00:00Z"}};
    rig.start();
    ASSERT_TRUE(spinUntil([&] { return rig.isEnrolled() && rig.enrolled().phone.moving(); }));
    // The Head now gives a later time, and the change notice makes the controller ask again. The
    // first time must survive both in the state and in the vault.
    rig.info = {{"moving", "2026-04-01T10:00:00Z"}};
    rig.head.nextConnection().sendChanged({"head"});
    ASSERT_TRUE(spinUntil([&] { return rig.infoReads() == 2; }));
    idle();
    const QDateTime first = QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate);
    EXPECT_EQ(rig.enrolled().phone.moving(), first);
    EXPECT_EQ(rig.storedState().moving(), first);
}

TEST(KuvraController, HostsInAnotherOrderReconnectOnceAndKeepTheNewCompanySecretWithTheStoredRelay)
{
    Rig rig;
    // A second name for the same Head and port, so the list can change its order and the
    // controller still finds the Head at whichever address comes first.
    const QString second = QStringLiteral("localhost:%1").arg(rig.head.port());
    const QUrl relay("wss://relay.example/");
    rig.store(rig.ownerState({rig.local(), second}));
    rig.info = {{"hq", {{"hosts", {second.toStdString(), rig.local().toStdString()}}}},
                {"relay", relay.toString().toStdString()}};
    rig.answers["head.info"] = [&](const ReceivedCall &call) {
        // Where the default answer says 0, this one says 1, and the link then fetches the new
        // secret with "head.secret".
        if (call.arguments.empty())
            return CallAnswer::withResult({{"secret", 1}});
        return CallAnswer::withResult(rig.info);
    };
    const std::string next = bytes::toStdString(bytes::toBase64Url(company().nextSecret.secret()));
    rig.answers["head.secret"] = [next](const ReceivedCall &) {
        return CallAnswer::withResult({{"secret", next}, {"generation", 1}});
    };
    rig.start();
    ASSERT_TRUE(spinUntil([&] { return rig.isEnrolled(); }));
    // Holding the first link keeps its address in use, so the comparison below cannot mistake a
    // new link for the old one.
    const std::shared_ptr<ShellLink> first = rig.enrolled().link;

    ASSERT_TRUE(spinUntil([&] { return rig.infoReads() >= 2 && rig.enrolled().link != first; }));
    idle(std::chrono::milliseconds(300));
    // The first answer reverses the hosts and causes one reconnection. The second gives the order
    // already stored, so it must not cause another; if it did, the controller would reconnect
    // without end and both counts would pass 2.
    EXPECT_EQ(rig.infoReads(), 2u);
    EXPECT_EQ(rig.head.connectionCount(), 2u);
    const ShellState kept = rig.storedState();
    EXPECT_EQ(kept.enrolment().hosts(), (QStringList{second, rig.local()}));
    EXPECT_EQ(rig.enrolled().phone.enrolment().hosts(), (QStringList{second, rig.local()}));
    // The second answer, with the same order, stored the relay; the new secret kept both.
    EXPECT_EQ(kept.enrolment().relay(), relay);
    // The secret and the host list are saved by separate steps around the reconnection. Each save
    // has to build on the latest state, or one would put back the other's old value.
    EXPECT_EQ(kept.enrolment().secret(), company().nextSecret);
}

struct TermsCase {
    const char *name;
    CallAnswer status;
    Json current;
    std::function<bool(const TermsDue &)> expected;
    std::optional<QString> stored;
};

TEST(KuvraController, ChecksTheTermsAtEachConnection)
{
    const Json both = {{"person", termsEntry("p2")}, {"company", termsEntry("c5")}};
    const Json personOnly = {{"person", termsEntry("p2")}};
    const auto unknown = [](const TermsDue &due) { return std::holds_alternative<TermsUnknown>(due); };
    const auto cleared = [](const TermsDue &due) { return std::holds_alternative<TermsCleared>(due); };
    // The text lists the documents to accept as kind:version, then a plus sign and the version of
    // the company document offered only for reading. "person:p2 +c5" asks for one and shows the
    // other; when the company's is itself to be accepted, the last part is "+null".
    const auto versionsAre = [](QString text) {
        return [text](const TermsDue &due) {
            const auto *toAccept = std::get_if<TermsToAccept>(&due);
            return toAccept && KuvraController::versions(*toAccept) == text;
        };
    };
    // Only the error code "unknown" counts as a Head without terms and clears them; "busy" decides
    // nothing. A company document that is merely for reading may be missing, but a malformed one
    // makes the whole answer unusable, even though only the person's document is needed.
    const std::vector<TermsCase> cases = {
        {"a Head without the terms calls", CallAnswer::withError("unknown", "No such call"), both, cleared, "cleared"},
        {"another failure keeps the state", CallAnswer::withError("busy", "Later"), both, unknown, std::nullopt},
        {"nothing needed", CallAnswer::withResult({{"needs", Json::array()}}), both, cleared, "cleared"},
        {"person, and an unknown kind skipped", CallAnswer::withResult({{"needs", {"person", "other"}}}), both,
         versionsAre("person:p2 +c5"), std::nullopt},
        {"the owner's two", CallAnswer::withResult({{"needs", {"company", "person"}}}), both,
         versionsAre("company:c5 person:p2 +null"), std::nullopt},
        {"no company document to read", CallAnswer::withResult({{"needs", {"person"}}}), personOnly,
         versionsAre("person:p2 +null"), std::nullopt},
        {"a malformed company document to read", CallAnswer::withResult({{"needs", {"person"}}}),
         {{"person", termsEntry("p2")}, {"company", {{"version", "c5"}}}}, unknown, std::nullopt},
        {"a needed document missing", CallAnswer::withResult({{"needs", {"company"}}}), personOnly, unknown,
         std::nullopt},
        {"needs that are not a list", CallAnswer::withResult({{"needs", "person"}}), both, unknown, std::nullopt},
        {"a status that is not an object", CallAnswer::withResult(Json::array()), both, unknown, std::nullopt},
    };
    for (const TermsCase &k : cases) {
        Rig rig;
        rig.store(rig.ownerState());
        rig.answers["terms.status"] = [&](const ReceivedCall &) { return k.status; };
        rig.answers["terms.current"] = [&](const ReceivedCall &) { return CallAnswer::withResult(k.current); };
        rig.start();
        ASSERT_TRUE(spinUntil([&] { return rig.called("terms.status") > 0; })) << k.name;
        // The status may be followed by a second call for the documents, so the result is checked
        // only after both have had time to arrive.
        idle();
        EXPECT_TRUE(k.expected(rig.enrolled().terms)) << k.name;
        EXPECT_EQ(rig.stored(termsKey), k.stored) << k.name;
        // Notices are watched exactly while the terms are cleared.
        EXPECT_EQ(rig.called("notices.since") > 0, k.stored.has_value()) << k.name;
    }
}

TEST(KuvraController, AStoredClearanceGivesWayToNewDocuments)
{
    Rig rig;
    rig.store(rig.ownerState());
    runTask(rig.vault->write(termsKey, "cleared"));
    rig.answers["terms.status"] = [](const ReceivedCall &) {
        return CallAnswer::withResult({{"needs", {"person"}}});
    };
    rig.answers["terms.current"] = [](const ReceivedCall &) {
        return CallAnswer::withResult({{"person", termsEntry("p3")}, {"company", termsEntry("c1")}});
    };
    rig.start();
    ASSERT_TRUE(spinUntil([&] { return rig.isEnrolled() && std::holds_alternative<TermsToAccept>(rig.enrolled().terms); }));
    // The stored clearance must be gone too, or the next start would open the workspace before the
    // new documents are accepted.
    EXPECT_EQ(rig.stored(termsKey), std::nullopt);
    const auto &due = std::get<TermsToAccept>(rig.enrolled().terms);
    ASSERT_EQ(due.documents.size(), 1);
    EXPECT_EQ(due.documents.front().text(TermsLanguage::en), "Terms p3");
    ASSERT_TRUE(due.companyDocument);
    EXPECT_EQ(due.companyDocument->kind(), TermsKind::company);

    // The same documents at a reconnection emit nothing new.
    const int before = rig.emissions;
    // Kept so that the loss of the connection can be seen on the link itself. The clock moves only
    // after that, because advancing earlier could spend the delay before any retry is waiting for
    // it.
    std::shared_ptr<ShellLink> link = rig.enrolled().link;
    rig.head.nextConnection().closeChannel();
    ASSERT_TRUE(spinUntil([&] { return !link->connected(); }));
    rig.clock.advance(ShellLink::retryDelay);
    ASSERT_TRUE(spinUntil([&] { return rig.called("terms.status") >= 2; }));
    idle();
    EXPECT_EQ(rig.emissions, before);
}

TEST(KuvraController, AcceptsEachDocumentSignedAndStopsQuietlyAtAConflict)
{
    for (const bool conflict : {false, true}) {
        Rig rig;
        rig.store(rig.ownerState());
        // Turns true at the first "terms.accept", whether that succeeds or conflicts, so that a
        // status asked afterwards needs nothing more.
        bool accepted = false;
        rig.answers["terms.status"] = [&](const ReceivedCall &) {
            return CallAnswer::withResult({{"needs", accepted ? Json::array() : Json{"company", "person"}}});
        };
        rig.answers["terms.current"] = [](const ReceivedCall &) {
            return CallAnswer::withResult({{"person", termsEntry("p2")}, {"company", termsEntry("c5")}});
        };
        rig.answers["terms.accept"] = [&](const ReceivedCall &) {
            accepted = true;
            return conflict ? CallAnswer::withError("conflict", "The terms changed") : CallAnswer::withResult(nullptr);
        };
        rig.start();
        ASSERT_TRUE(spinUntil([&] { return rig.isEnrolled() && std::holds_alternative<TermsToAccept>(rig.enrolled().terms); }));

        // runTask passes on an exception from the task, so a conflict that escaped acceptTerms()
        // would end the test here.
        runTask(rig.controller->acceptTerms(TermsLanguage::en));

        std::vector<ReceivedCall> accepts;
        for (const ReceivedCall &call : rig.calls)
            if (call.name == "terms.accept")
                accepts.push_back(call);
        // On a conflict the second document is not sent, because the versions shown to the person
        // may no longer hold. The terms still end up cleared below, since the new status needs
        // nothing.
        ASSERT_EQ(accepts.size(), conflict ? 1u : 2u);
        EXPECT_EQ(accepts[0].arguments, (Json{{"document", "company"}, {"version", "c5"}, {"language", "en"}}));
        for (const ReceivedCall &call : accepts)
            EXPECT_TRUE(call.cmd && call.signatureValid);
        EXPECT_TRUE(std::holds_alternative<TermsCleared>(rig.enrolled().terms));
        EXPECT_EQ(rig.stored(termsKey), "cleared");
    }
}

TEST(KuvraController, AnswersHeldPastLeavingOrAHostChangeChangeNothing)
{
    // The first run leaves the workspace while answers are held, the second moves to another host.
    // Both then release the late answers and compare the change count and the whole vault with
    // what they were before.
    for (const bool hostChange : {false, true}) {
        Rig rig;
        rig.store(rig.ownerState());
        // These two entries are not part of the enrolment. They are put in so that the run that
        // leaves can show that they stay.
        runTask(rig.vault->write(PreparedOwner::vaultKey, "{}"));
        runTask(rig.vault->write(noticeCursorKey, "7"));
        bool hold = true;
        // The terms and the later "head.info" answers wait on the Head's clock.
        rig.answers["terms.status"] = [&](const ReceivedCall &) {
            CallAnswer answer = CallAnswer::withResult({{"needs", Json::array()}});
            // Only the first check is held. After the host change the new link's check is answered
            // at once, which lets the terms clear while the old answer is still waiting.
            if (rig.called("terms.status") == 1)
                answer.delay = std::chrono::seconds(60);
            return answer;
        };
        const QString moved = QStringLiteral("localhost:%1").arg(rig.head.port());
        rig.answers["head.info"] = [&](const ReceivedCall &call) {
            if (call.arguments.empty())
                return CallAnswer::withResult(Json::object());
            // The first answer in the host-change run moves the Head to another name; the ones
            // after it, and all those in the other run, carry services and backOffice. Applied
            // after leaving, they would write the service list back into the vault.
            CallAnswer answer = CallAnswer::withResult(
                hostChange && rig.infoReads() == 1 ? Json{{"hq", {{"hosts", {moved.toStdString()}}}}}
                                                   : Json{{"services", {"people"}}, {"backOffice", true}});
            if (!hostChange && hold)
                answer.delay = std::chrono::seconds(60);
            return answer;
        };
        rig.start();
        ASSERT_TRUE(spinUntil([&] { return rig.called("terms.status") > 0; }));
        if (hostChange) {
            // The new link reads and checks at once; the first link's check is still held.
            ASSERT_TRUE(spinUntil([&] { return rig.infoReads() >= 2 && rig.called("terms.status") >= 2; }));
            idle();
            EXPECT_EQ(rig.stored(termsKey), "cleared");
        } else {
            ASSERT_TRUE(spinUntil([&] { return rig.infoReads() >= 1; }));
            auto leaving = rig.controller->leave();
            // The clock may move only once the unregister call is out. It gets no reply, and the
            // five seconds let leave() finish without one.
            ASSERT_TRUE(spinUntil([&] { return rig.called("push.unregister") > 0; }));
            rig.clock.advance(std::chrono::seconds(5));
            runTask(std::move(leaving));
            EXPECT_TRUE(std::holds_alternative<NotEnrolled>(rig.phase()));
        }
        const int before = rig.emissions;
        const auto stored = rig.vault->values();
        hold = false;
        // The held answers wait 60 seconds on the Head's clock, so 61 releases them all. The
        // link's own clock stands still, so no retry mixes with them.
        rig.headClock.advance(std::chrono::seconds(61));
        idle(std::chrono::milliseconds(300));
        EXPECT_EQ(rig.emissions, before) << hostChange;
        EXPECT_EQ(rig.vault->values(), stored) << hostChange;
        if (!hostChange) {
            EXPECT_EQ(rig.stored(termsKey), std::nullopt);
            EXPECT_EQ(rig.stored(servesKey), std::nullopt);
            // Leaving keeps the notice cursor and the prepared owner keys.
            EXPECT_EQ(rig.stored(noticeCursorKey), "7");
            EXPECT_EQ(rig.stored(PreparedOwner::vaultKey), "{}");
            EXPECT_EQ(rig.stored(ShellState::vaultKey), std::nullopt);
            EXPECT_EQ(rig.backups->clears, 1);
        }
    }
}

// Splits the work between two servers: the responder handles the enrolment itself at the address
// in the code, while sessionPort sends the new link to the rig's Head. The constructor waits until
// the controller has read the empty vault.
struct Enrolling {
    Rig rig;
    EnrolmentResponder responder{company()};

    explicit Enrolling(DeviceRole role)
    {
        responder.grant.role = role;
        responder.grant.addrs = {QStringLiteral("127.0.0.1:%1").arg(responder.listen())};
        responder.grant.sessionPort = rig.head.port();
        rig.start();
        spinUntil([&] { return rig.controller->state().hasValue(); });
    }
};

TEST(KuvraController, EnrolsWithPreparedOwnerKeysOnlyForAnOwnerCode)
{
    for (const DeviceRole role : {DeviceRole::owner, DeviceRole::member}) {
        Enrolling e(role);
        // A member's certificate comes from the branch Head, which its link expects to meet.
        if (role == DeviceRole::member)
            e.rig.head.presenting = &company().branchHead;
        ASSERT_TRUE(std::holds_alternative<NotEnrolled>(e.rig.phase()));
        // Two callers at once get the same keys, made once.
        auto asking = e.rig.controller->prepareOwner();
        const PreparedOwner prepared = runTask(e.rig.controller->prepareOwner());
        EXPECT_EQ(runTask(std::move(asking)), prepared);
        EXPECT_EQ(runTask(e.rig.controller->prepareOwner()), prepared);
        // Three requests in all, two at once and one later, and still a single key is created.
        EXPECT_EQ(e.rig.keys->created.size(), 1);

        // The blank and the line break around the code must be ignored, as they easily come along
        // when a code is pasted.
        runTask(e.rig.controller->enrol(" " + e.responder.codeText() + "\n"));

        ASSERT_TRUE(e.rig.isEnrolled());
        const Enrolled &now = e.rig.enrolled();
        EXPECT_EQ(e.rig.storedState().deviceId(), now.phone.deviceId());
        // An owner's code uses up the prepared keys: the device takes their id and the vault entry
        // goes. A member's code gets an id of its own and leaves them for a later owner's code.
        if (role == DeviceRole::owner) {
            EXPECT_EQ(now.phone.deviceId(), prepared.device);
            EXPECT_EQ(e.rig.stored(PreparedOwner::vaultKey), std::nullopt);
        } else {
            EXPECT_TRUE(now.phone.deviceId().startsWith("phone-"));
            EXPECT_TRUE(e.rig.stored(PreparedOwner::vaultKey));
        }
        // The new enrolment reaches the Head.
        EXPECT_TRUE(spinUntil([&] { return e.rig.infoReads() > 0; }, std::chrono::seconds(3)))
            << roleName(role).toStdString();
    }
}

TEST(KuvraController, ARefusedEnrolmentStoresNothing)
{
    Enrolling e(DeviceRole::member);
    e.responder.faults.badSignature = true;
    EXPECT_THROW(runTask(e.rig.controller->enrol(e.responder.codeText())), EnrolmentRejected);
    EXPECT_TRUE(std::holds_alternative<NotEnrolled>(e.rig.phase()));
    // The vault started empty, so this covers every key and not just the enrolment's.
    EXPECT_TRUE(e.rig.vault->values().isEmpty());
}

TEST(KuvraController, JoinsWithAShortCode)
{
    struct Case {
        const char *name;
        DeviceRole role;
        bool becomeTill;
        std::optional<std::string> failure;
    };
    for (const Case &k : {Case{"member", DeviceRole::member, false, std::nullopt},
                          Case{"staff into a till", DeviceRole::staff, true, std::nullopt},
                          Case{"staff without till mode", DeviceRole::staff, false, "A code for a staff"}}) {
        Rig rig;
        TestRelay relay;
        EnrolmentResponder enrolment(company());
        enrolment.grant.role = k.role;
        enrolment.grant.relay = relay.url().toString();
        enrolment.grant.addrs = {rig.local()};
        enrolment.grant.sessionPort = rig.head.port();
        // The responder knows the code in capitals without a dash, while the test types
        // "7k3m-p9qx". Joining works only if case and dash are evened out first.
        const QString typed = QStringLiteral("7K3MP9QX");
        JoinResponder head(typed, enrolment);
        head.hostAt(relay);
        rig.config->relay = relay.url();
        QStringList tills;
        // Without this hook a code for a staff device is refused with a FormatError. With it, the
        // code is handed on and this computer itself stays unenrolled.
        if (k.becomeTill)
            rig.config->becomeTill = [&tills](QString code) -> QCoro::Task<void> {
                tills.append(code);
                co_return;
            };
        rig.start();
        spinUntil([&] { return rig.controller->state().hasValue(); });

        std::optional<std::string> failure;
        try {
            // Only a FormatError is caught, so any other failure ends the test and is not mistaken
            // for the expected refusal.
            runTask(rig.controller->joinWithShortCode("7k3m-p9qx"));
        } catch (const FormatError &error) {
            failure = error.message();
        }
        EXPECT_EQ(failure, k.failure) << k.name;
        EXPECT_EQ(rig.isEnrolled(), k.role == DeviceRole::member) << k.name;
        EXPECT_EQ(rig.stored(ShellState::vaultKey).has_value(), k.role == DeviceRole::member) << k.name;
        EXPECT_EQ(tills.size(), k.becomeTill ? 1 : 0) << k.name;
        if (k.becomeTill) {
            // The hook receives the full enrolment code and not the short one that was typed, so
            // it must parse and name the staff role.
            EXPECT_EQ(EnrolmentQr::parse(tills.front()).role(), DeviceRole::staff) << k.name;
        }
    }

    // The rig sets no relay of its own, so even a well-formed short code has nowhere to go and
    // must fail with a StateError.
    Rig rig;
    rig.start();
    spinUntil([&] { return rig.controller->state().hasValue(); });
    try {
        runTask(rig.controller->joinWithShortCode("7K3MP9QX"));
        ADD_FAILURE() << "joined without a relay";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), "This app has no relay for codes");
    }
}

TEST(KuvraController, AnUnreadableStateIsAnErrorUntilTriedAgain)
{
    Rig rig;
    // The JSON breaks off after the first key, so it cannot be parsed. The controller must report
    // an error here and not take the computer for one that was never enrolled.
    runTask(rig.vault->write(ShellState::vaultKey, "{\"enrolment\":"));
    auto container = ProviderContainer::create();
    container->overrideWithValue(kuvraConfigProvider, rig.config);
    container->overrideWithValue(kuvraVaultProvider, std::shared_ptr<HeadVault>(rig.vault));
    container->overrideWithValue(kuvraControllerOptionsProvider, std::make_shared<KuvraControllerOptions>(rig.options()));
    std::shared_ptr<KuvraController> broken = container->read(kuvraControllerProvider);
    ASSERT_TRUE(spinUntil([&] { return !broken->state().isLoading(); }));
    EXPECT_TRUE(broken->state().hasError());
    // Gives up this reference first, so that invalidating the provider can let go of the failed
    // controller. The next read then builds a new one, which finds the good state.
    broken.reset();

    rig.store(rig.ownerState());
    container->invalidate(kuvraControllerProvider);
    std::shared_ptr<KuvraController> again = container->read(kuvraControllerProvider);
    ASSERT_TRUE(spinUntil([&] { return again->state().hasValue(); }));
    EXPECT_TRUE(std::holds_alternative<Enrolled>(again->state().value()));
    again.reset();
    container.reset();
}

TEST(KuvraController, InvalidatingTheProviderClosesTheLinkAndBuildsAgain)
{
    Rig rig;
    rig.store(rig.ownerState());
    auto container = ProviderContainer::create();
    container->overrideWithValue(kuvraConfigProvider, rig.config);
    container->overrideWithValue(kuvraVaultProvider, std::shared_ptr<HeadVault>(rig.vault));
    container->overrideWithValue(kuvraControllerOptionsProvider, std::make_shared<KuvraControllerOptions>(rig.options()));
    std::shared_ptr<KuvraController> first = container->read(kuvraControllerProvider);
    ASSERT_TRUE(spinUntil([&] { return first->state().hasValue(); }));
    // A weak pointer watches the link without keeping it alive. first is reset next for the same
    // reason, as the controller it points to holds the link.
    std::weak_ptr<ShellLink> firstLink = std::get<Enrolled>(first->state().value()).link;
    first.reset();
    container->invalidate(kuvraControllerProvider);
    std::shared_ptr<KuvraController> second = container->read(kuvraControllerProvider);
    // Waits for both halves: the new controller has its state, and nothing, not even a task still
    // running, holds the old link any longer.
    ASSERT_TRUE(spinUntil([&] { return second->state().hasValue() && firstLink.expired(); }));
    EXPECT_TRUE(std::holds_alternative<Enrolled>(second->state().value()));
}

} // namespace
} // namespace kuvra
