/*
 * Runs the sections of person mode against a test Head and checks what their pages are given, how
 * they behave and how they look. A section builds its page from a link and a device certificate.
 * The page is then placed in a window whose scope holds the vault, and its backends are read from
 * the page's own scope. Further tests measure pages and dialogs in the smallest window in both
 * languages, and the last ones call the Head link adapter and the unread counter directly. The
 * tests declare the rig before the host, so that pages are destroyed while the link they use still
 * exists.
 */
#include "person/in_vault.h"
#include "kuvra_people/ui/section_scope.h"
#include "person/sections.h"
#include "person/via_head.h"

#include "announcements/announcements_backend.h"
#include "announcements/post_form.h"
#include "approvals/certify_dialog.h"
#include "announcements/unread_count.h"
#include "attendance/clock/clock_page.h"
#include "attendance/ports/attendance_backend.h"
#include "attendance/position/position_source.h"
#include "attendance/requests/correction_form.h"
#include "attendance/requests/overtime_form.h"
#include "attendance/store/key_value_store.h"
#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "expense/claim_form.h"
#include "expense/expense_backend.h"
#include "expense/receipt_picker.h"
#include "head_link/memory_vault.h"
#include "leave/ask_form.h"
#include "leave/leave_backend.h"
#include "leave/type_form.h"
#include "people/enrol_phone_dialog.h"
#include "people/people_backend.h"
#include "people/person_form.h"
#include "people/roles_dialog.h"
#include "people/people_page.h"
#include "ui/atoms/app_button.h"
#include "ui/organisms/app_dialog.h"
#include "approval_strings.h"
#include "approvals/approval_backend.h"
#include "approvals/approval_page.h"
#include "core/routing/page_stack.h"
#include "approval_backend/fake_approval_backend.h"
#include "fixtures/test_company.h"
#include "section_head/demo_company.h"
#include "section_head/section_head.h"
#include "section_head/section_screens.h"
#include "sigilbox_plugin/password_presence_gate.h"
#include "sigilbox_plugin/presence_prompt.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QPointer>
#include <QTest>

namespace kuvra {
namespace {

using nlohmann::json;
using testing::runTask;
using testing::SectionHead;
using testing::spinUntil;

// The deleter does nothing because the rig owns the link. Dropping the last pointer therefore ends
// the sharing but not the link, and the rig must outlive users of the pointer.
std::shared_ptr<ShellLink> shared(SectionHead &rig)
{
    return std::shared_ptr<ShellLink>(&rig.link(), [](ShellLink *) {});
}

// The role alone varies, so differences between two pages built from these certificates come from
// the role.
DeviceCertificate certificateOf(DeviceRole role)
{
    DeviceCertificate certificate;
    certificate.company = QStringLiteral("c1");
    certificate.device = QStringLiteral("phone-1");
    certificate.role = role;
    return certificate;
}

// A window holding the app's scope with the person vault, as person mode runs.
struct Host {
    std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
    std::unique_ptr<QWidget> window = testing::themedWindow();

    Host()
    {
        auto container = ProviderContainer::create();
        // The vault is also kept as a member, so a test can look at what a page stored without
        // going through the page.
        container->overrideWithValue<HeadVault>(kuvraVaultProvider, vault);
        ProviderScope::attach(window.get(), container);
    }

    // The scope the section's page sees, once placed in the window.
    ProviderContainer &pageScope(const KuvraSection &section, const std::shared_ptr<ShellLink> &link, DeviceRole role)
    {
        // Holders become children of the window and stay there until the host goes. A test that
        // asks for several pages thus has them all in the window at once.
        auto *holder = qobject_cast<SectionScope *>(section.page(link, certificateOf(role)));
        EXPECT_NE(holder, nullptr);
        holder->setParent(window.get());
        return ProviderScope::of(holder->page());
    }
};

TEST(Sections, EachFeaturePageGetsItsBackendsWithManagersOnlyForOwnersAndAdministrators)
{
    SectionHead rig;
    auto link = shared(rig);
    Host host;
    for (const DeviceRole role : {DeviceRole::owner, DeviceRole::admin, DeviceRole::staff, DeviceRole::member}) {
        SCOPED_TRACE(static_cast<int>(role));
        // The same expectation holds for all four features below: true for owner and admin, false
        // for staff and member.
        const bool manages = role == DeviceRole::owner || role == DeviceRole::admin;

        auto &attendance = host.pageScope(attendanceSection(), link, role);
        EXPECT_EQ(attendance.read(attendanceBackendProvider)->canManage(), manages);
        EXPECT_NE(attendance.read(positionSourceProvider), nullptr);

        auto &news = host.pageScope(announcementsSection(), link, role);
        EXPECT_EQ(news.read(announcements::announcementsBackendProvider)->canManage(), manages);
        // Both sides must be the same counter object, not just equal numbers. The link stays the
        // same across the four roles, so each pass compares with the same counter.
        EXPECT_EQ(news.read(announcements::unreadCountProvider), unreadOn(link)) << "one counter per link";

        auto &leave = host.pageScope(leaveSection(), link, role);
        EXPECT_EQ(leave.read(leave::leaveBackendProvider)->canManage(), manages);

        auto &claims = host.pageScope(expenseSection(), link, role);
        EXPECT_EQ(claims.read(expense::expenseBackendProvider)->canManage(), manages);
        EXPECT_NE(claims.read(expense::receiptPickerProvider), nullptr);
    }
}

TEST(Sections, PeopleAreManagedByTheOwnerAloneAndTheMePageNeverManages)
{
    SectionHead rig;
    auto link = shared(rig);
    Host host;
    struct Case {
        DeviceRole role;
        bool managesPeople;
        int personViews; // the cashier line, and the terms line for an owner
    };
    for (const Case c : {Case{DeviceRole::owner, true, 2}, Case{DeviceRole::admin, false, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.role));
        auto &directory = host.pageScope(peopleSection(), link, c.role);
        EXPECT_EQ(directory.read(people::peopleBackendProvider)->canManage(), c.managesPeople);
        // Pages from earlier passes are still in the window, and children are found in the order
        // they were added. The last one is therefore the page just placed, as in the second pass,
        // where the owner's page comes first.
        auto *page = host.window->findChildren<people::PeoplePage *>().back();
        EXPECT_EQ(page->rowExtras().size(), c.personViews);
        auto &me = host.pageScope(meSection(), link, c.role);
        EXPECT_FALSE(me.read(people::peopleBackendProvider)->canManage());
    }
    EXPECT_FALSE(peopleSection().visibleTo(certificateOf(DeviceRole::staff)));
    EXPECT_TRUE(meSection().visibleTo(certificateOf(DeviceRole::staff)));
    EXPECT_TRUE(headSection().visibleTo(certificateOf(DeviceRole::admin)));
    EXPECT_FALSE(headSection().visibleTo(certificateOf(DeviceRole::member)));
    // The head section names no service, unlike the sections listed in the descriptor test below.
    EXPECT_EQ(headSection().service, std::nullopt);
}

TEST(Sections, OverridesReachTheirOwnPageAlone)
{
    SectionHead rig;
    auto link = shared(rig);
    Host host;
    auto &leave = host.pageScope(leaveSection(), link, DeviceRole::owner);
    EXPECT_NO_THROW(leave.read(leave::leaveBackendProvider));
    // Reading a provider that was not overridden throws, so reaching the line after the read is
    // itself the failure. The message is compared too, so that a different state error does not
    // pass for the expected one.
    try {
        leave.read(expense::expenseBackendProvider);
        ADD_FAILURE() << "the leave page sees the expense backend";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), "The host must override expenseBackendProvider");
    }
    try {
        // The window's container was given the vault alone. A leave backend found here would mean
        // the section had written its override into the shared scope, where the other pages could
        // see it.
        ProviderScope::of(host.window.get()).read(leave::leaveBackendProvider);
        ADD_FAILURE() << "the leave backend leaks out of its page";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), "The host must override leaveBackendProvider");
    }
}

TEST(Sections, AttendanceKeepsItsStoreInThePersonVault)
{
    SectionHead rig;
    Host host;
    auto &scope = host.pageScope(attendanceSection(), shared(rig), DeviceRole::staff);
    auto store = scope.read(attendanceStoreProvider);
    runTask(store->write(QStringLiteral("attendance.consent"), QStringLiteral("yes")));
    // The value is looked up in the vault itself under the unchanged key, which shows that the
    // store adds no prefix and keeps no separate copy elsewhere.
    EXPECT_EQ(host.vault->values().value(QStringLiteral("attendance.consent")), "yes");
    EXPECT_EQ(runTask(store->read(QStringLiteral("attendance.consent"))), std::optional<QString>("yes"));
    // A key that was not written reads as no value, which is not the same as an empty string.
    EXPECT_EQ(runTask(store->read(QStringLiteral("attendance.outbox"))), std::nullopt);
}

// The attendance section's page placed in the host's window and shown, once it shows its clock
// button.
ClockPage *showAttendance(Host &host, const std::shared_ptr<ShellLink> &link)
{
    auto *holder = qobject_cast<SectionScope *>(attendanceSection().page(link, certificateOf(DeviceRole::staff)));
    holder->setParent(host.window.get());
    // The holder is sized by hand because no layout in the window does it.
    holder->resize(host.window->size());
    host.window->show();
    // A child added to a window that is already visible stays hidden until it is shown itself, as
    // happens for the second page in the test below.
    holder->show();
    auto *page = qobject_cast<ClockPage *>(holder->page());
    EXPECT_TRUE(spinUntil([&] { return page->findChild<AppButton *>(QStringLiteral("clock")) != nullptr; }));
    return page;
}

// Presses the page's clock button and declines the location question that comes first.
void clockWithoutLocation(Host &host, ClockPage *page)
{
    AppButton *button = nullptr;
    // Hidden buttons with the same name are passed over, since a click has to land on the one a
    // person could press.
    for (AppButton *each : page->findChildren<AppButton *>(QStringLiteral("clock")))
        if (each->isVisible())
            button = each;
    ASSERT_NE(button, nullptr);
    button->click();
    AppDialog *dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        // The dialog is looked for in the whole window, not under the page, and has to be visible,
        // so that a dialog which is closed but not yet deleted is not taken for the new one.
        for (AppDialog *each : host.window->findChildren<AppDialog *>())
            if (each->isVisible())
                dialog = each;
        return dialog != nullptr;
    }));
    dialog->cancelButton()->click();
}

TEST(Sections, PunchesOnTwoAttendancePagesWhileOneIsAtTheHeadReachItOnceEach)
{
    SectionHead rig;
    // The person is not clocked in and the policy does not require a location, so declining the
    // location question still leaves a punch to send.
    rig.answer("attendance.me", json{{"punches", json::array()}, {"in", false}, {"policy", {{"require_location", false}}}});
    rig.answer("attendance.punch", json::object());
    auto link = shared(rig);
    Host host;
    // The page as it was, and the page built again for the same device (a new state, a new link).
    ClockPage *before = showAttendance(host, link);
    ClockPage *after = showAttendance(host, link);

    // Holding starts before the first press, so the first punch is surely unanswered at the Head
    // when the second page is used. That overlap is the case under test: both pages share the
    // vault, and with it the outbox.
    rig.hold("attendance.punch");
    clockWithoutLocation(host, before);
    ASSERT_TRUE(rig.waitFor("attendance.punch", 1));
    clockWithoutLocation(host, after);
    // The condition never holds, so this simply runs the event loop for 200 ms. It gives the
    // second page time to store its punch and, if it were to misbehave, to send the first one
    // again.
    spinUntil([] { return false; }, std::chrono::milliseconds(200));

    // Holding ends before the held calls are answered, so that a punch sent as a result of an
    // answer is not caught in its turn.
    rig.stopHolding("attendance.punch");
    while (rig.heldCount("attendance.punch") > 0)
        rig.releaseWith("attendance.punch", 0, json::object());
    // Idle pages alone are not enough: the outbox in the vault must also be an empty list, or a
    // punch could still be waiting to be sent.
    ASSERT_TRUE(spinUntil([&] {
        return !before->busy() && !after->busy()
               && host.vault->values().value(QStringLiteral("attendance.outbox")) == QStringLiteral("[]");
    }));
    // A further pause after everything has settled, so that a late second delivery would still be
    // counted below.
    spinUntil([] { return false; }, std::chrono::milliseconds(200));

    // Punches are counted by their id. Two presses should give two ids with a count of 1 each,
    // while a punch sent again would show up as an id with a count of 2.
    std::map<std::string, int> times;
    for (const auto &punch : rig.received("attendance.punch"))
        ++times[punch.arguments.at("id").get<std::string>()];
    EXPECT_EQ(times.size(), 2u);
    for (const auto &[id, count] : times)
        EXPECT_EQ(count, 1) << id;
    EXPECT_EQ(host.vault->values().value(QStringLiteral("attendance.outbox")), QStringLiteral("[]"));
}

// The owner's screens in each language: the app's language and the default locale, which the
// key plug-in's prompt speaks.
class OwnerScreens : public testing::InBothLanguages {
protected:
    void SetUp() override
    {
        // The base goes first because english() is asked right after it. TearDown undoes the two
        // steps in reverse.
        InBothLanguages::SetUp();
        QLocale::setDefault(english() ? QLocale(QLocale::English, QLocale::UnitedStates)
                                      : QLocale(QLocale::Indonesian, QLocale::Indonesia));
    }
    void TearDown() override
    {
        QLocale::setDefault(before_);
        InBothLanguages::TearDown();
    }

private:
    // Default construction copies the default locale of that moment. The fixture is constructed
    // before SetUp runs, so this is the locale to go back to.
    const QLocale before_;
};

const testing::TestCompany &company()
{
    // Built on first use and then shared by the tests that ask for it, so they all see the same
    // company.
    static const testing::TestCompany instance;
    return instance;
}

// The approval section's page over the Head of an owner without approval key, as the workspace
// places it after the sections.
QWidget *approvalsOf(const std::shared_ptr<testing::FakeApprovalBackend> &backend)
{
    auto *holder = new QWidget;
    auto container = ProviderContainer::create();
    container->overrideWithValue<approvals::ApprovalBackend>(approvals::approvalBackendProvider, backend);
    // The scope is attached before the page is created and added, so the page finds its backend as
    // soon as it looks for it.
    ProviderScope::attach(holder, container);
    auto *layout = new QVBoxLayout(holder);
    // Without margins the page gets the full width of the holder, so it is measured at the size it
    // would really have.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new approvals::ApprovalPage);
    holder->setWindowTitle(approvals::approvalStrings().title);
    return holder;
}

// Every page of the workspace, as an owner sees it, opened from "More" over the workspace in the
// smallest window the app runs in, with the demo company's data: each shown button inside the
// window and whole, each text whole, each control named for assistive technology, and the page's
// title shown once.
TEST_P(OwnerScreens, EveryPageFitsTheSmallestWindowNamedOnceWithEveryControlNamed)
{
    SectionHead rig;
    testing::DemoCompany demo(company());
    demo.setShop(json::array({{{"id", "i-kopi"}, {"variantId", nullptr}, {"name", "Kopi Susu Gula Aren"}, {"price", 18000},
                               {"sku", nullptr}, {"barcode", nullptr}, {"category", "Minuman"}, {"unit", "gelas"},
                               {"active", true}, {"stock", {{"b1", 40}}}}}),
                 json::array());
    rig.demo = &demo;
    auto link = shared(rig);
    auto approvalBackend = std::make_shared<testing::FakeApprovalBackend>(
        company(), company().owner, testing::FakeApprovalBackend::Options{.keyStore = false, .certificate = false});
    // These lists are answered as empty, so the approval page is measured with nothing in it.
    for (const char *method : {"approval.actions", "approval.approvers", "approval.requests", "approval.flows", "approval.asks"})
        approvalBackend->answer(QString::fromLatin1(method), json::array());
    Host host;
    // The window is resized first, because the stack takes its geometry from the window's
    // rectangle and is not resized later.
    host.window->resize(testing::kSmallestWindow);
    auto *stack = new PageStack(new QWidget, host.window.get());
    stack->setGeometry(host.window->rect());
    host.window->show();
    struct Case {
        QString name;
        std::function<QWidget *()> page;
    };
    // Each case holds a function that builds its page, not the page itself. A page is thus created
    // just before it is measured, and the section is captured by value because the list in the
    // loop is temporary.
    std::vector<Case> cases;
    for (const KuvraSection &section : {attendanceSection(), announcementsSection(), leaveSection(), expenseSection(),
                                        catalogSection(), salesSection(), peopleSection(), meSection(), headSection()})
        cases.push_back({section.id, [section, link] {
                             QWidget *page = section.page(link, certificateOf(DeviceRole::owner));
                             page->setWindowTitle(section.label); // as "More" opens it
                             return page;
                         }});
    cases.push_back({QStringLiteral("approval"), [approvalBackend] { return approvalsOf(approvalBackend); }});
    QStringList faults;
    for (const Case &c : cases) {
        stack->push(c.page());
        // What the Head answers shows.
        QTest::qWait(400);
        // Faults are collected under the case's name and not asserted at once, so a single run
        // reports the problems of all pages.
        faults += testing::windowFaults(host.window.get(), c.name);
        stack->pop();
        // Sends the pending deletions now, so that a popped page left to deleteLater is gone
        // before the next one is measured in the same window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(faults, QStringList()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The prompt that asks for the account password before a key signs, after a wrong password.
class WrongPassword final : public sigilbox::PasswordCheck {
public:
    bool available() const override { return true; }
    // Whatever is typed is refused, so the prompt can be measured while it shows its failure text.
    sigilbox::PresenceOutcome check(const QByteArray &) const override
    {
        return {sigilbox::PresenceOutcome::Kind::AuthFailed, QStringLiteral("Authentication failure")};
    }
};

// Every dialog of the person pages, opened from its page as an owner would, in the smallest
// window: it fits that window, each of its buttons lies inside it and is whole, each text is whole,
// each control is named, and only its confirming button is drawn as the main action.
TEST_P(OwnerScreens, EveryDialogFitsTheSmallestWindowWithEveryControlNamed)
{
    SectionHead rig;
    auto link = shared(rig);
    Host host;
    host.window->resize(testing::kSmallestWindow);
    host.window->show();
    // The first type has 12 days, the second gives no number, so the request form is opened with
    // both kinds.
    const std::vector<leave::LeaveType> types{{QStringLiteral("annual"), QStringLiteral("Tahunan"), 12},
                                              {QStringLiteral("sick"), QStringLiteral("Sakit")}};
    people::Person person;
    person.id = QStringLiteral("p1");
    person.name = QStringLiteral("Sari Dewi");
    person.phone = QStringLiteral("+62 812 0000 0001");
    person.roles = {QStringLiteral("admin")};
    const people::Branches branches{{QStringLiteral("b1"), QStringLiteral("Bogor")},
                                    {QStringLiteral("b2"), QStringLiteral("Depok")}};
    // Declared before the task that runs on it, so the gate is destroyed after the task.
    sigilbox::PasswordPresenceGate gate(std::make_shared<WrongPassword>());
    // Held outside the case's function, so the task that confirm returned is still there while the
    // prompt is being measured.
    std::unique_ptr<QCoro::Task<sigilbox::PresenceOutcome>> confirming;
    using Open = std::function<QDialog *(QWidget *, ProviderContainer &)>;
    struct Case {
        const char *name;
        KuvraSection section;
        Open open;
        const char *title = nullptr; // the text that shows the dialog's title, where it must show it
    };
    const Case cases[] = {
        {"leave request", leaveSection(),
         [&](QWidget *page, ProviderContainer &scope) -> QDialog * {
             return leave::openAskForm(page, scope.read(leave::leaveBackendProvider), types);
         },
         "title"},
        {"leave request with its dates", leaveSection(),
         [&](QWidget *page, ProviderContainer &scope) -> QDialog * {
             auto picker = std::make_shared<testing::ScriptedPicker>();
             picker->ranges.push_back(DateRange{QDate(2026, 12, 18), QDate(2026, 12, 28)});
             // The override goes into the page's own scope before the form opens, so the click
             // below is answered from the script with 18 to 28 December and no real date picker
             // appears.
             scope.overrideWithValue<DatePicker>(datePickerProvider, picker);
             QDialog *form = leave::openAskForm(page, scope.read(leave::leaveBackendProvider), types);
             if (spinUntil([&] { return form->isVisible(); }))
                 form->findChild<QPushButton *>(QStringLiteral("pickDates"))->click();
             // The scripted range is taken from the list when the form asks for it. An empty list
             // therefore means that the choice was requested and the form is ready to be measured
             // with its dates.
             spinUntil([&] { return picker->ranges.empty(); });
             return form;
         },
         "title"},
        {"leave type", leaveSection(),
         [&](QWidget *page, ProviderContainer &scope) -> QDialog * {
             return leave::openTypeForm(page, scope.read(leave::leaveBackendProvider), types.front());
         }},
        {"expense claim", expenseSection(),
         [](QWidget *page, ProviderContainer &scope) -> QDialog * {
             return expense::openClaimForm(page, scope.read(expense::expenseBackendProvider),
                                           scope.read(expense::receiptPickerProvider));
         },
         "title"},
        {"announcement post", announcementsSection(),
         [](QWidget *page, ProviderContainer &scope) -> QDialog * {
             return announcements::openPostForm(page, scope.read(announcements::announcementsBackendProvider),
                                                json::object(), std::nullopt);
         }},
        {"new person", peopleSection(),
         [](QWidget *page, ProviderContainer &scope) -> QDialog * {
             return people::openPersonForm(page, scope.read(people::peopleBackendProvider), std::nullopt);
         }},
        {"person's roles", peopleSection(),
         [&](QWidget *page, ProviderContainer &scope) -> QDialog * {
             return people::openRolesDialog(page, scope.read(people::peopleBackendProvider), person, branches);
         }},
        {"phone enrolment", peopleSection(),
         [&](QWidget *page, ProviderContainer &) -> QDialog * {
             return people::openEnrolPhoneDialog(page, person.name, QStringLiteral("kuvra://enrol?code=ABCD-EFGH"),
                                                 []() -> QCoro::Task<json> { co_return json{{"code", "123456"}}; });
         }},
        {"approver certification", meSection(),
         [](QWidget *page, ProviderContainer &) -> QDialog * {
             auto *dialog = new approvals::CertifyDialog(
                 json{{"name", "Citra Lestari"}, {"device", "phone-2"}, {"roles", json::array({"manager"})}}, page);
             // open() returns at once, unlike exec(), which would block here until someone closed
             // the dialog.
             dialog->open();
             return dialog;
         }},
        {"attendance correction", attendanceSection(),
         [](QWidget *page, ProviderContainer &scope) -> QDialog * {
             auto *form = new CorrectionForm(scope.read(attendanceBackendProvider), page);
             form->open();
             return form;
         },
         "title"},
        {"overtime", attendanceSection(),
         [](QWidget *page, ProviderContainer &scope) -> QDialog * {
             auto *form = new OvertimeForm(scope.read(attendanceBackendProvider), page);
             form->open();
             return form;
         },
         "title"},
        {"password prompt after a wrong password", meSection(),
         [&](QWidget *page, ProviderContainer &) -> QDialog * {
             page->activateWindow();
             // The gate is given a text and no parent widget, so the page's window is made the
             // active one before it is asked.
             QApplication::setActiveWindow(page->window());
             confirming = std::make_unique<QCoro::Task<sigilbox::PresenceOutcome>>(
                 gate.confirm(QStringLiteral("Setujui cuti Dodi Pratama, 18–28 Des 2026")));
             sigilbox::PresencePrompt *prompt = nullptr;
             // The gate returns a task and not the prompt, so the prompt has to be searched for:
             // first among the window's children, then among the top-level widgets, since it may
             // have no parent.
             spinUntil([&] {
                 prompt = host.window->window()->findChild<sigilbox::PresencePrompt *>();
                 for (QWidget *top : QApplication::topLevelWidgets())
                     if (!prompt)
                         prompt = qobject_cast<sigilbox::PresencePrompt *>(top);
                 return prompt && prompt->isVisible();
             });
             // Returning null makes the visibility check in the loop below fail with the name of
             // this case.
             if (!prompt)
                 return nullptr;
             QTest::keyClicks(prompt->findChild<QLineEdit *>(QStringLiteral("presencePassword")), QStringLiteral("salah"));
             auto *buttons = prompt->findChild<QDialogButtonBox *>(QStringLiteral("presenceButtons"));
             QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
             // The failure text takes up room, so the prompt is handed over for measuring once
             // that text is visible.
             spinUntil([&] { return prompt->findChild<QLabel *>(QStringLiteral("presenceFailure"))->isVisible(); });
             return prompt;
         },
         "presenceTitle"},
    };
    QStringList faults;
    for (const Case &c : cases) {
        auto *holder = qobject_cast<SectionScope *>(c.section.page(link, certificateOf(DeviceRole::owner)));
        ASSERT_NE(holder, nullptr);
        holder->setParent(host.window.get());
        holder->setGeometry(host.window->rect());
        holder->show();
        // The guarded pointer turns null if the dialog is deleted while events run, so the wait
        // below fails cleanly and does not touch a dead object.
        QPointer<QDialog> dialog = c.open(holder->page(), ProviderScope::of(holder->page()));
        ASSERT_TRUE(spinUntil([&] { return dialog && dialog->isVisible(); })) << c.name;
        QTest::qWait(200);
        const QString name = QString::fromLatin1(c.name);
        // A dialog can be a window of its own and so grow beyond the one it belongs to, which is
        // why its size is compared separately.
        if (dialog->width() > testing::kSmallestWindow.width() || dialog->height() > testing::kSmallestWindow.height())
            faults.append(name + QStringLiteral(": %1×%2, larger than the window").arg(dialog->width()).arg(dialog->height()));
        // When no matching text is shown, value(0) gives an empty string, which differs from a
        // dialog title that is set and is reported as a fault.
        if (c.title && testing::shownTexts(dialog, QString::fromLatin1(c.title)).value(0) != dialog->windowTitle())
            faults.append(name + QStringLiteral(": its title \"%1\" is not shown").arg(dialog->windowTitle()));
        faults += testing::windowFaults(dialog, name);
        // Both are deleted at once, the dialog before its page, so the next case starts without
        // leftovers that could be found or measured in their place.
        delete dialog;
        delete holder;
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// A parameterised test runs only once it is instantiated; this does it for the fixture's two tests
// above.
KUVRA_BOTH_LANGUAGES(OwnerScreens);

TEST(Sections, DescriptorsNameTheirServiceAndWhoSeesThem)
{
    struct Case {
        KuvraSection section;
        const char *id;
        const char *service;
        bool staffSees;
        bool badge;
    };
    // The catalogue and the sales section share one service, so an id and a service name need not
    // be equal. Staff see the first four sections and not these two, while an administrator sees
    // all six.
    const Case cases[] = {
        {attendanceSection(), "attendance", "attendance", true, false},
        {announcementsSection(), "announcements", "announcements", true, true},
        {leaveSection(), "leave", "leave", true, false},
        {expenseSection(), "expense", "expense", true, false},
        {catalogSection(), "catalog", "pos", false, false},
        {salesSection(), "sales", "pos", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.section.id, c.id);
        EXPECT_EQ(c.section.service, std::optional<QString>(c.service));
        EXPECT_EQ(c.section.visibleTo(certificateOf(DeviceRole::staff)), c.staffSees);
        EXPECT_TRUE(c.section.visibleTo(certificateOf(DeviceRole::admin)));
        // The badge is compared as present or absent; among these six, announcements alone has
        // one.
        EXPECT_EQ(static_cast<bool>(c.section.badge), c.badge);
        EXPECT_FALSE(c.section.label.isEmpty());
    }
}

TEST(ViaHead, PassesCallsAndSignedCommandsToTheLinkAndHearsItsOwnTopic)
{
    SectionHead rig;
    auto link = shared(rig);
    rig.answer("leave.me", json{{"ok", true}});
    rig.answer("leave.request", json{{"id", "r1"}});
    ViaHead<leave::LeaveBackend> backend(link, true);

    EXPECT_EQ(runTask(backend.call(QStringLiteral("leave.me"), json{{"year", 2025}})), (json{{"ok", true}}));
    EXPECT_EQ(runTask(backend.command(QStringLiteral("leave.request"), json{{"days", 2}})), (json{{"id", "r1"}}));
    // Each call was awaited before the next was made, so the order here is fixed: the plain call
    // first, without a command envelope, then the command with a signed one.
    const auto sent = rig.received();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].arguments, (json{{"year", 2025}}));
    EXPECT_FALSE(sent[0].cmd.has_value());
    EXPECT_TRUE(sent[1].cmd.has_value());
    EXPECT_TRUE(sent[1].signatureValid);

    // This replaces the answer set for the same method above. The refusal must arrive as an
    // exception carrying the Head's code, and not as a value that a page could mistake for data.
    rig.refuse("leave.me", "forbidden", "Not yours");
    try {
        runTask(backend.call(QStringLiteral("leave.me")));
        ADD_FAILURE() << "a refusal passed as an answer";
    } catch (const CallFailed &failure) {
        EXPECT_EQ(failure.code(), "forbidden");
    }

    // The subscription is taken before the notices are sent, so that neither can be missed.
    TopicChanges changes = backend.changes();
    // A notice about another topic comes first. If the backend let it through, next() would return
    // it and the check for leave below would fail.
    rig.notify({QStringLiteral("expense")});
    rig.notify({QStringLiteral("leave"), QStringLiteral("people")});
    const auto heard = runTask(changes.next());
    ASSERT_TRUE(heard.has_value());
    EXPECT_TRUE(heard->contains(QStringLiteral("leave")));
}

TEST(ViaHead, ATableHeldBackendDoesNotKeepItsLinkAndFailsAsClosedOnceItIsGone)
{
    SectionHead rig;
    auto handle = shared(rig);
    auto backend = ViaHead<announcements::AnnouncementsBackend>::holdingWeakly(handle, false);
    std::weak_ptr<ShellLink> watch = handle;
    // This was the last strong pointer, so the watch expires only if the backend kept none of its
    // own. The link object itself still exists in the rig, which means the failure below comes
    // from the expired pointer.
    handle.reset();
    EXPECT_TRUE(watch.expired());
    try {
        runTask(backend->call(QStringLiteral("announcements.unread")));
        ADD_FAILURE() << "called a link that is gone";
    } catch (const CallFailed &failure) {
        // A link that is gone is reported with the same exception type as a refusal, so callers
        // can handle both in one place and tell them apart by the code.
        EXPECT_EQ(failure.code(), "closed");
    }
}

TEST(UnreadOn, OneCounterPerLinkFeedsTheTabBadge)
{
    SectionHead rig;
    auto link = shared(rig);
    rig.answer("announcements.unread", 4);
    auto count = unreadOn(link);
    // Asking twice for the same link gives the same counter, so the page and the tab badge cannot
    // show different numbers.
    EXPECT_EQ(unreadOn(link), count);
    auto badge = unreadBadgeOn(link);
    ASSERT_TRUE(spinUntil([&] { return badge->value() == std::optional<int>(4); }));

    // Changing the answer is not enough, as nobody asks again by itself. The notice about
    // announcements is what makes the counter fetch once more, taking the badge from 4 to 0.
    rig.answer("announcements.unread", 0);
    rig.notify({QStringLiteral("announcements")});
    ASSERT_TRUE(spinUntil([&] { return badge->value() == std::optional<int>(0); }));
    // Zero is a known count and is kept as such, not turned into the empty value that would mean
    // no count.
    EXPECT_EQ(count->value(), std::optional<std::int64_t>(0));
}

} // namespace
} // namespace kuvra
