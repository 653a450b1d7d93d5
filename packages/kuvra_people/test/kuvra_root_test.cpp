/*
 * Exercises the person-mode home screen at two levels, checking which widget is on show by its
 * object name. RootRig runs KuvraRoot with its controller against a test Head on loopback, while
 * ShellRig places the Sections workspace alone in a window and feeds it hand-built values. Both
 * replace the real pages with small labels, so a test sees which page was chosen without needing
 * its content. Vault contents, scripted Head answers and config go in before show(), and later
 * changes arrive through the controller, update(), clicks or notifier taps. Much of the work
 * finishes on the event loop, so tests wait with spinUntil before they look at the result.
 */
#include "kuvra_people/ui/kuvra_root.h"

#include "kuvra_people/backup_copy.h"
#include "kuvra_people/kuvra_controller.h"

#include "people_rig.h"

#include "../../head_link/test/fake_keys.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "head_link/memory_vault.h"
#include "sync/shared_result.h"
#include "relay/test_certificates.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "ui/atoms/app_button.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>

#include <QLabel>
#include <QStackedWidget>
#include <QTest>

namespace kuvra {
namespace {

using people_test::company;
using people_test::Json;
using people_test::RecordingNotifier;
using people_test::SilentBrowser;
using testing::CallAnswer;
using testing::ManualClock;
using testing::ReceivedCall;
using testing::runTask;
using testing::spinUntil;

// Backup store that holds nothing: kept() reports no copy, and share() and clear() finish without
// doing anything.
class NoBackups final : public BackupCopyStore {
public:
    QCoro::Task<std::optional<KeptBackup>> kept() override { co_return std::nullopt; }
    QCoro::Task<std::unique_ptr<BackupCopyWriter>> write(QString) override
    {
        // With no co_ keyword in its body, write() is an ordinary function, so the error leaves at
        // the call itself and not when a task is awaited.
        throw StateError("This store keeps no copies");
    }
    QCoro::Task<void> share(QWidget *) override { co_return; }
    QCoro::Task<void> clear() override { co_return; }
};

// The person vault, whose reads wait until the test opens it.
class GatedVault final : public HeadVault {
public:
    // The gate is completed here, so reads pass straight through unless a test puts a fresh
    // SharedResult in open.
    explicit GatedVault(std::shared_ptr<MemoryVault> inner) : inner_(std::move(inner)) { open.setValue(); }
    SharedResult<void> open;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // The gate is copied before the first suspension, so a read keeps waiting on the one it
        // started with even if open is replaced meanwhile. The awaited tasks are named locals,
        // which keeps them in the coroutine frame across each co_await.
        const SharedResult<void> gate = open;
        auto waiting = gate.wait();
        co_await waiting;
        auto reading = inner_->read(std::move(key));
        co_return co_await reading;
    }
    // Writes and removals skip the gate and go directly to the inner vault; only reads can be held
    // back.
    QCoro::Task<void> write(QString key, QString value) override { return inner_->write(std::move(key), std::move(value)); }
    QCoro::Task<void> remove(QString key) override { return inner_->remove(std::move(key)); }

private:
    std::shared_ptr<MemoryVault> inner_;
};

// Makes a label whose text and object name are the same string. The object name is what screen()
// and the stack checks compare. The characters are copied into QString, so the argument may be a
// temporary.
QLabel *labelled(const char *name)
{
    auto *label = new QLabel(QString::fromLatin1(name));
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Builds a section whose id doubles as its label and whose page is a label named "page-" plus the
// id, so "leave" gives "page-leave". The page builder keeps the raw id pointer and reads it when
// the page is made, so id must outlive the section; the callers pass string literals.
KuvraSection testSection(const char *id, KuvraSection::Rule rule, KuvraSection::Badge badge = {})
{
    return KuvraSection{
        .id = QString::fromLatin1(id),
        .label = QString::fromLatin1(id),
        .icon = 0xE88A,
        .visibleTo = std::move(rule),
        .page = [id](std::shared_ptr<ShellLink>, const DeviceCertificate &) -> QWidget * {
            return labelled((std::string("page-") + id).c_str());
        },
        .badge = badge ? KuvraSection::BadgeBuilder([badge](std::shared_ptr<ShellLink>) { return badge; })
                       : KuvraSection::BadgeBuilder(),
        .service = std::nullopt,
    };
}

// Small pages in place of the screens the shell places.
std::shared_ptr<KuvraPages> testPages(std::vector<TermsToAccept> *gates = nullptr)
{
    auto pages = std::make_shared<KuvraPages>();
    pages->welcome = [] { return labelled("testWelcome"); };
    pages->termsGate = [gates](const TermsToAccept &terms) -> QWidget * {
        if (gates)
            gates->push_back(terms);
        return labelled("testGate");
    };
    pages->phone = [](const ShellState &, std::shared_ptr<ShellLink>) -> QWidget * { return labelled("testPhone"); };
    pages->browserInvite = [](std::shared_ptr<ShellLink>) -> QWidget * { return labelled("testInvite"); };
    pages->approval = [](std::shared_ptr<PhoneApprovalBackend>) -> QWidget * { return labelled("testApproval"); };
    pages->backOffice = [](std::shared_ptr<ShellLink>, std::shared_ptr<PhoneApprovalBackend>,
                           ConsoleTargetValue *) -> QWidget * { return labelled("testBackOffice"); };
    return pages;
}

// Builds the state of an enrolled owner whose one Head address is host. With approver set, the
// enrolment also carries the approval certificate; otherwise that field stays empty.
ShellState ownerState(const QString &host, bool approver = false)
{
    const auto &owner = company().owner;
    std::optional<ApprovalCertificate> approval;
    if (approver)
        approval = company().ownerApprover.certificate;
    DeviceEnrolment enrolment(owner.chain, company().anchor, company().secret, {host}, {}, approval);
    return ShellState(SoftwareKeyRef{owner.key.privateScalar()}, std::make_shared<SoftwareSigilbox>(), enrolment,
                      company().tokens);
}

// One terms document in the Head's JSON shape, with the version repeated in both texts: "3" gives
// "Ketentuan 3" and "Terms 3".
Json termsEntry(const std::string &version)
{
    return {{"version", version}, {"texts", {{"id", "Ketentuan " + version}, {"en", "Terms " + version}}}};
}

// Person mode's home screen in a window, over the controller and the test Head on loopback.
struct RootRig {
    // There are two clocks so that a test can move the Head's time, and release its delayed
    // answers, without also moving the clock the controller's link runs on. Both are declared
    // before the head and the options that refer to them, so they are destroyed after those.
    ManualClock clock;
    ManualClock headClock;
    testing::TestHead head{company(), headClock};
    // Answers by call name that take precedence over the defaults in the script. The lookup
    // happens on each call, so a test may replace an entry while the rig is running.
    std::map<QString, std::function<CallAnswer(const ReceivedCall &)>> answers;
    std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
    // Wraps the same vault the tests write to, so what a test stores in vault is what the
    // controller reads through gated.
    std::shared_ptr<GatedVault> gated = std::make_shared<GatedVault>(vault);
    std::shared_ptr<KuvraConfig> config = std::make_shared<KuvraConfig>();
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::vector<TermsToAccept> gates;
    QStringList called;
    std::shared_ptr<ProviderContainer> container = ProviderContainer::create();
    std::unique_ptr<QWidget> window = testing::themedWindow();
    KuvraRoot *root = nullptr;

    RootRig()
    {
        // Each call is logged before it is answered, so called shows that a request has arrived
        // even while its reply is still delayed. The defaults let a start run through: no terms
        // needed, no notices, and an empty object for anything else. The script holds this, so the
        // rig must stay where it was built.
        head.script = [this](const ReceivedCall &call) {
            called.append(call.name);
            if (const auto found = answers.find(call.name); found != answers.end())
                return found->second(call);
            if (call.name == "terms.status")
                return CallAnswer::withResult({{"needs", Json::array()}});
            if (call.name == "notices.since")
                return CallAnswer::withResult({{"latest", 0}});
            return CallAnswer::withResult(Json::object());
        };
        config->keyStore = std::make_shared<testing::FakeKeyring>();
        config->approvalKeys = std::make_shared<testing::FixedApprovalKeys>(
            testing::TestCompany::keyFor("approval", 931).publicKey());
        config->deviceLabel = QStringLiteral("Ana's computer");
        config->notifier = notifier;
        config->backups = std::make_shared<NoBackups>();
        config->unmetered = []() -> QCoro::Task<bool> { co_return false; };
        config->sections = {testSection("attendance", everyone), testSection("leave", everyone)};

        KuvraControllerOptions options;
        options.link.clock = &clock;
        options.link.relayTls = testing::TestCertificates::get().clientConfiguration();
        options.link.mdns = [](const QString &) { return std::make_unique<SilentBrowser>(); };
        // The overrides go in before show() attaches the container, so the widgets and the
        // controller are built from the test's vault, options and pages.
        container->overrideWithValue(kuvraConfigProvider, config);
        container->overrideWithValue<HeadVault>(kuvraVaultProvider, gated);
        container->overrideWithValue(kuvraControllerOptionsProvider, std::make_shared<KuvraControllerOptions>(options));
        container->overrideWithValue(kuvraPagesProvider, testPages(&gates));
    }

    // Widgets go first because they use the container, and the container goes before the clocks
    // and the Head that its objects refer to. The predicate is never true, so the last line simply
    // runs the event loop for 50 ms and lets pending work end while the remaining members still
    // exist.
    ~RootRig()
    {
        window.reset();
        container.reset();
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    QString local() const { return QStringLiteral("127.0.0.1:%1").arg(head.port()); }

    // Attaches the container to the window first, so that the root finds its providers once it
    // sits below the window. Anything the first start should meet, such as vault contents or
    // scripted answers, must be set before this call.
    void show()
    {
        ProviderScope::attach(window.get(), container);
        root = new KuvraRoot;
        auto *stack = new PageStack(root, window.get());
        stack->resize(window->size());
        window->show();
    }

    // Object name of the current screen, or an empty string while the root has none. Needs show()
    // first, since root is null until then.
    QString screen() const { return root->screen() ? root->screen()->objectName() : QString(); }
    std::shared_ptr<KuvraController> controller() { return container->read(kuvraControllerProvider); }
};

class KuvraRootTest : public testing::InBothLanguages {};

// Walks one root through kuvraError, kuvraConnecting, testGate, sections and testWelcome in turn.
// Each step changes what the vault or the Head returns before it triggers the next phase.
TEST_P(KuvraRootTest, ShowsTheScreenOfEveryPhaseFromAFailedStartToLeaving)
{
    RootRig rig;
    // Cut-off JSON under the state's key makes the first load fail while parsing, which brings up
    // the error screen.
    runTask(rig.vault->write(ShellState::vaultKey, "{\"enrolment\":"));
    // The terms check waits on the Head's clock until the test moves it.
    rig.answers["terms.status"] = [](const ReceivedCall &) {
        CallAnswer answer = CallAnswer::withResult({{"needs", {"person"}}});
        // Without the delay the connecting screen could be gone before the test sees it.
        answer.delay = std::chrono::seconds(60);
        return answer;
    };
    rig.answers["terms.current"] = [](const ReceivedCall &) {
        return CallAnswer::withResult({{"person", termsEntry("3")}});
    };
    rig.show();
    ASSERT_TRUE(spinUntil([&] { return rig.screen() == "kuvraError"; }));
    EXPECT_EQ(testing::textOf(rig.root, "title"), say("Kuvra Work tidak bisa dibuka", "Kuvra Work couldn't open"));
    // "FormatError:" is 12 characters long, so the check covers the kind of error and leaves the
    // parser's detail free to vary.
    EXPECT_EQ(testing::textOf(rig.root, "text").left(12), "FormatError:");
    auto *retry = rig.root->findChild<AppButton *>("kuvraTryAgain");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->label(), say("Coba lagi", "Try again"));

    // A readable state has to be in the vault before the click, because the retry loads it again.
    runTask(ownerState(rig.local()).save(*rig.vault));
    testing::clickOn(rig.root, "kuvraTryAgain");
    ASSERT_TRUE(spinUntil([&] { return rig.screen() == "kuvraConnecting"; }));
    EXPECT_EQ(testing::textOf(rig.root->screen(), "text"), say("Menghubungkan ke kepala toko…", "Connecting to the head…"));

    // The call must have reached the Head before its clock moves. A 60-second delay that began
    // after the jump would still have its full time to run; begun before it, the 61 seconds cover
    // it.
    ASSERT_TRUE(spinUntil([&] { return rig.called.contains("terms.status"); }));
    rig.headClock.advance(std::chrono::seconds(61));
    ASSERT_TRUE(spinUntil([&] { return rig.screen() == "testGate"; }));
    ASSERT_EQ(rig.gates.size(), 1u);
    ASSERT_EQ(rig.gates.front().documents.size(), 1);
    EXPECT_EQ(rig.gates.front().documents.front().version(), "3");

    // Changed before the terms are accepted, so that a further check finds nothing needed; the old
    // answer would ask for the person terms again, and after another delay.
    rig.answers["terms.status"] = [](const ReceivedCall &) { return CallAnswer::withResult({{"needs", Json::array()}}); };
    runTask(rig.controller()->acceptTerms(TermsLanguage::id));
    ASSERT_TRUE(spinUntil([&] { return rig.screen() == "sections"; }));
    Sections *shell = rig.root->sections();
    ASSERT_NE(shell, nullptr);
    // The two configured sections come first, followed by the approval and phone pages the shell
    // adds itself. Four pages fit as tabs, so there is no "more".
    EXPECT_EQ(shell->tabIds(), (QStringList{"attendance", "leave", "approval", "phone"}));
    EXPECT_TRUE(testing::shows(rig.root, "page-attendance"));

    runTask(rig.controller()->leave());
    ASSERT_TRUE(spinUntil([&] { return rig.screen() == "testWelcome"; }));
}

KUVRA_BOTH_LANGUAGES(KuvraRootTest);

// The workspace alone in a window, over pages of its own.
struct ShellRig {
    std::shared_ptr<KuvraConfig> config = std::make_shared<KuvraConfig>();
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::unique_ptr<QWidget> window = testing::themedWindow();
    PageStack *stack = nullptr;
    Sections *shell = nullptr;

    explicit ShellRig(QList<KuvraSection> sections) { config->sections = std::move(sections); config->notifier = notifier; }

    // An absent serves is not the same as an empty set: the empty set hides every section that
    // names a service. The link is null and both version fields start empty; the banner test fills
    // those in on the result.
    Sections::Values values(bool backOffice = false, std::optional<QSet<QString>> serves = std::nullopt,
                            bool approver = false) const
    {
        return Sections::Values{ownerState(QStringLiteral("127.0.0.1:7474"), approver), nullptr, backOffice,
                                std::move(serves), std::nullopt, std::nullopt};
    }

    void show(Sections::Values values)
    {
        shell = new Sections(std::move(values), config, testPages());
        stack = new PageStack(shell, window.get());
        stack->resize(window->size());
        window->show();
    }
};

// Nine sections that the owner may all see. Their order matters: without a back office the first
// four become tabs and the others go under "more".
QList<KuvraSection> nineSections(KuvraSection::Badge unread = {})
{
    return {testSection("attendance", everyone),  testSection("announcements", everyone, unread),
            testSection("leave", everyone),       testSection("expense", everyone),
            testSection("catalog", managesCompany), testSection("sales", managesCompany),
            testSection("people", managesCompany), testSection("me", everyone),
            testSection("head", managesCompany)};
}

// A count of 0 and a missing count both hide the badge, and 120 is written out instead of being
// capped. The three sections plus approval and phone make five pages, which all get a tab, so the
// phone's badge can be checked too.
TEST(Sections, BadgesShowCountsOfOneOrMoreInFull)
{
    auto zero = std::make_shared<ValueNotifier<std::optional<int>>>(0);
    auto none = std::make_shared<ValueNotifier<std::optional<int>>>(std::nullopt);
    auto many = std::make_shared<ValueNotifier<std::optional<int>>>(120);
    ShellRig rig({testSection("zero", everyone, zero), testSection("none", everyone, none),
                  testSection("many", everyone, many)});
    rig.show(rig.values());
    const auto badgeOf = [&](const char *id) {
        return rig.shell->findChild<QWidget *>(QStringLiteral("tab-") + id)->findChild<Badged *>();
    };
    EXPECT_FALSE(badgeOf("zero")->badgeShown());
    EXPECT_FALSE(badgeOf("none")->badgeShown());
    EXPECT_TRUE(badgeOf("many")->badgeShown());
    EXPECT_EQ(badgeOf("many")->badgeText(), "120");
    EXPECT_FALSE(badgeOf("phone")->badgeShown());

    // The badge is read straight after the change with no wait, so it must follow its notifier
    // synchronously.
    zero->setValue(3);
    EXPECT_EQ(badgeOf("zero")->badgeText(), "3");
    many->setValue(0);
    EXPECT_FALSE(badgeOf("many")->badgeShown());
}

// Covers the four outcomes of a tap: a page with a tab is selected, one under "more" opens on the
// stack, a Head request goes to the back office, and an unknown id does nothing.
TEST(Sections, TapsFromTheNotifierSelectATabOrOpenThePageOverTheWorkspace)
{
    ShellRig rig(nineSections());
    rig.show(rig.values(true, std::nullopt, true));
    // Nine sections plus approval, back office and phone make twelve. Approval and back office
    // lead here, leaving room for two sections before "more".
    ASSERT_EQ(rig.shell->pages().size(), 12u);
    EXPECT_EQ(rig.shell->tabIds(), (QStringList{"approval", "backOffice", "attendance", "announcements", "more"}));

    rig.notifier->tapEvents.publish(QStringLiteral("announcements"));
    ASSERT_TRUE(spinUntil([&] { return rig.shell->selected() == 3; }));
    EXPECT_TRUE(testing::shows(rig.window.get(), "page-announcements"));

    rig.notifier->tapEvents.publish(QStringLiteral("people"));
    ASSERT_TRUE(spinUntil([&] { return rig.stack->depth() == 1; }));
    EXPECT_EQ(rig.shell->selected(), moreIndex);
    EXPECT_EQ(rig.stack->top()->objectName(), "page-people");
    // Back to depth 0, so that the later wait for depth 1 can be met only by a newly opened page.
    rig.stack->pop();

    // The same path is sent twice on purpose. n rises to 2, so a repeated tap still counts as a
    // new target although its text is unchanged.
    rig.notifier->tapEvents.publish(QStringLiteral("/head/requests/9"));
    rig.notifier->tapEvents.publish(QStringLiteral("/head/requests/9"));
    ASSERT_TRUE(spinUntil([&] { return rig.shell->target()->value() && rig.shell->target()->value()->n == 2; }));
    EXPECT_EQ(rig.shell->selected(), 1);

    // No section has the id "payroll". It is sent ahead of the invite, and a final depth of 1 with
    // the invite on top shows that it opened nothing.
    rig.notifier->tapEvents.publish(QStringLiteral("payroll"));
    rig.notifier->tapEvents.publish(QStringLiteral("browser.invite"));
    ASSERT_TRUE(spinUntil([&] { return rig.stack->depth() == 1; }));
    EXPECT_EQ(rig.stack->top()->objectName(), "testInvite");
    EXPECT_EQ(rig.shell->selected(), 1);
}

// A tab pressed or toggled through the accessibility interface is chosen, and only it is checked.
TEST(Sections, ATabToggledThroughTheAccessibilityInterfaceIsTheOneChosen)
{
    ShellRig rig(nineSections());
    rig.show(rig.values(false, std::nullopt, false));
    const QStringList ids = rig.shell->tabIds();
    for (const QString &action : {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
        SCOPED_TRACE(action.toStdString());
        // Starts each round from the first tab; otherwise the second action would act on a tab
        // that the first had already chosen.
        rig.shell->select(0);
        auto *tab = rig.shell->findChild<QAbstractButton *>(QStringLiteral("tab-") + ids.at(2));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(tab);
        ASSERT_NE(face->actionInterface(), nullptr);
        face->actionInterface()->doAction(action);
        ASSERT_TRUE(spinUntil([&] { return rig.shell->selected() == 2; }));
        // Counts the checked buttons over all tabs, which also catches a former tab that stayed
        // checked beside the new one.
        int checked = 0;
        for (const QString &id : ids)
            checked += rig.shell->findChild<QAbstractButton *>(QStringLiteral("tab-") + id)->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
        EXPECT_EQ(face->role(), QAccessible::PageTab);
    }
}

// Of eleven pages, the first four are tabs and the other seven are rows here. The missing
// "more-leave" row confirms that a page with a tab is not listed twice.
TEST(Sections, MoreListsTheRestAndItsRowsOpenFullPages)
{
    ShellRig rig(nineSections());
    rig.show(rig.values(false, std::nullopt, false));
    rig.shell->select(moreIndex);
    auto *more = rig.shell->tabPage(moreIndex);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->objectName(), "morePage");
    for (const char *id : {"catalog", "sales", "people", "me", "head", "approval", "phone"})
        EXPECT_NE(more->findChild<QWidget *>(QStringLiteral("more-") + id), nullptr) << id;
    EXPECT_EQ(more->findChild<QWidget *>("more-leave"), nullptr);
    testing::clickOn(more, "more-head");
    ASSERT_EQ(rig.stack->depth(), 1);
    EXPECT_EQ(rig.stack->top()->objectName(), "page-head");
}

TEST(Sections, NewValuesRebuildOnlyForAnotherPhoneStateBackOfficeOrServedSetAndKeepTheClampedSelection)
{
    QList<KuvraSection> sections = nineSections();
    for (auto &section : sections) {
        // Catalog and sales depend on "pos", the others on "x", and head on no service, so head
        // stays whatever set is served.
        if (section.id != "head")
            section.service = section.id == "catalog" || section.id == "sales" ? QStringLiteral("pos")
                                                                              : QStringLiteral("x");
    }
    ShellRig rig(sections);
    rig.show(rig.values(false, QSet<QString>{"x"}));
    EXPECT_EQ(rig.shell->builds(), 1);
    // Six sections on "x", plus head, approval and phone.
    EXPECT_EQ(rig.shell->pages().size(), 9u);
    rig.shell->select(moreIndex);

    // values() makes a new ShellState on each call, so the unchanged build count also shows that
    // an equal state is not mistaken for another one.
    Sections::Values banner = rig.values(false, QSet<QString>{"x"});
    banner.latest = QStringLiteral("2.4.0");
    rig.shell->update(banner);
    EXPECT_EQ(rig.shell->builds(), 1) << "a version changes only the banner";

    rig.shell->update(rig.values(false, QSet<QString>{"x", "pos"}));
    EXPECT_EQ(rig.shell->builds(), 2);
    const QStringList ids = [&] {
        QStringList all;
        for (const ShellPage &page : rig.shell->pages())
            all.append(page.id);
        return all;
    }();
    EXPECT_TRUE(ids.contains("catalog") && ids.contains("sales"));
    EXPECT_EQ(rig.shell->selected(), moreIndex);

    rig.shell->update(rig.values(false, QSet<QString>{}));
    EXPECT_EQ(rig.shell->pages().size(), 3u) << "head, approval and phone";
    // Three pages have indexes 0 to 2, so the old "more" selection is pulled back to the last
    // page.
    EXPECT_EQ(rig.shell->selected(), 2);
}

class BannerTest : public testing::InBothLanguages {};

// With both versions set, the too-old notice wins and offers no close button. Clearing oldest lets
// the closable notice through, and closing that one applies to its version only.
TEST_P(BannerTest, TheTooOldBannerStaysTheNewerOneClosesUntilANewerVersion)
{
    ShellRig rig({testSection("leave", everyone)});
    Sections::Values values = rig.values();
    values.oldest = QStringLiteral("2.2.0");
    values.latest = QStringLiteral("2.3.0");
    rig.show(values);
    EXPECT_TRUE(testing::shows(rig.shell, "updateBanner"));
    EXPECT_EQ(testing::textOf(rig.shell, "bannerText"),
              say("Perbarui Kuvra Work ke versi 2.2.0 atau lebih baru dari toko aplikasi. Kepala toko tidak lagi "
                  "melayani versi ini.",
                  "Update Kuvra Work to version 2.2.0 or later from the app store. The head no longer serves this "
                  "version."));
    EXPECT_FALSE(testing::shows(rig.shell, "bannerClose"));

    values.oldest.reset();
    rig.shell->update(values);
    EXPECT_EQ(testing::textOf(rig.shell, "bannerText"),
              say("Kuvra Work 2.3.0 tersedia di toko aplikasi.", "Kuvra Work 2.3.0 is available in the app store."));
    testing::clickOn(rig.shell, "bannerClose");
    EXPECT_FALSE(testing::shows(rig.shell, "updateBanner"));
    // The same values again: closing 2.3.0 must survive an update, and only the later 2.4.0 brings
    // the banner back.
    rig.shell->update(values);
    EXPECT_FALSE(testing::shows(rig.shell, "updateBanner"));

    values.latest = QStringLiteral("2.4.0");
    rig.shell->update(values);
    EXPECT_TRUE(testing::shows(rig.shell, "updateBanner"));
    EXPECT_EQ(testing::textOf(rig.shell, "bannerText"),
              say("Kuvra Work 2.4.0 tersedia di toko aplikasi.", "Kuvra Work 2.4.0 is available in the app store."));
}

KUVRA_BOTH_LANGUAGES(BannerTest);

} // namespace
} // namespace kuvra
