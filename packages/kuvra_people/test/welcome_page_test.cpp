// The welcome page against the test Head, its enrolment and join responders and the test relay,
// offscreen, in both languages.
#include "kuvra_people/ui/owner_keys_page.h"
#include "kuvra_people/ui/welcome_page.h"

#include "welcome_rig.h"

#include "head/enrolment_responder.h"
#include "head/join_responder.h"
#include "head_link/prepared_owner.h"
#include "relay/test_relay.h"
#include "sync/errors.h"
#include "sync/join_code.h"
#include "sync/relay_unavailable.h"
#include "sync/socket_channel.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/qr_view.h"
#include "ui/molecules/app_field.h"

#include "core/routing/page_stack.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using people_test::company;
using people_test::ScreenRig;
using testing::EnrolmentResponder;
using testing::JoinResponder;
using testing::RelayScript;
using testing::runTask;
using testing::spinUntil;
using testing::TestRelay;
using testing::textOf;

// Eight symbols in bare form, as the responders hold it. The tests enter the same code as "7k3m
// p9qx" and "7K3M-P9QX", so case, blanks and dashes must not change which code is meant.
const QString kShortCode = QStringLiteral("7K3MP9QX");

// Fixture run once per language; say() picks the text expected in the current one. The helpers act
// on whatever page was assigned last, so a test that shows a page in a second rig assigns it to
// page first. As a QPointer, page turns null when that widget is deleted.
class Welcome : public testing::InBothLanguages {
protected:
    ScreenRig rig;
    QPointer<WelcomePage> page;

    // Shows a new page in the fixture's own rig and runs the event loop until the rig has loaded.
    // Tests change rig.config before calling this, so the page is built with their relay, scanner,
    // launch code or key store.
    WelcomePage *open()
    {
        page = rig.show(new WelcomePage);
        spinUntil([&] { return rig.loaded(); });
        return page;
    }
    // Both lookups give null when the page has no child of that name and type. The till test
    // relies on this to tell a control that was never built from one that is merely hidden.
    AppField *field(const char *name) const { return page->findChild<AppField *>(name); }
    AppButton *button(const char *name) const { return page->findChild<AppButton *>(name); }
    void paste(const QString &text) { field("welcome-code")->textEdit()->setPlainText(text); }
    QString codeText() const { return field("welcome-code")->text(); }
    // Reads the text only while the error widget is visible, so text left behind in a hidden one
    // counts as no error.
    QString error() const { return page->findChild<QWidget *>("welcome-error")->isVisible() ? textOf(page, "welcome-error") : QString(); }

    // Types a short code into the opened short-code section and presses Enter.
    void typeShortCode(const QString &typed)
    {
        // This button hides itself once the section is open, so the helper works once per page.
        testing::clickOn(page, "welcome-have-short-code");
        QLineEdit *line = field("welcome-short-code")->lineEdit();
        // Sent as key presses and not set as text, so the field's own handling of typed input runs
        // for each character.
        QTest::keyClicks(line, typed);
        QTest::keyClick(line, Qt::Key_Return);
    }
};

// The enrolment responder of the test Head, handing out a code for role.
struct Responder {
    EnrolmentResponder responder{company()};

    // Fills the grant completely, so callers read codeText() after construction. The rig is used
    // here only and not kept, but its Head must outlive the attempt because the grant names its
    // port.
    Responder(ScreenRig &rig, DeviceRole role)
    {
        responder.grant.role = role;
        // listen() starts the responder and returns the port it got, which goes into the address
        // the phone will dial.
        responder.grant.addrs = {QStringLiteral("127.0.0.1:%1").arg(responder.listen())};
        responder.grant.sessionPort = rig.head.port();
        // A member's session is answered with the branch head's identity. For owner and staff the
        // rig's Head keeps what it presents by default.
        if (role == DeviceRole::member)
            rig.head.presenting = &company().branchHead;
    }
};

// Two full enrolments: an owner by pasted code and the Connect button, then a member by short code
// through the relay. The device id prefix, "owner-" or "phone-", shows that the role in the grant
// decided the outcome.
TEST_P(Welcome, APastedOwnerCodeEnrolsAndAShortCodeInSmallLettersJoins)
{
    {
        Responder head(rig, DeviceRole::owner);
        open();
        EXPECT_EQ(textOf(page, "welcome-title"), "Kuvra Work");
        EXPECT_EQ(button("welcome-connect")->label(), say("Hubungkan", "Connect"));
        paste(head.responder.codeText());
        testing::clickOn(page, "welcome-connect");
        // Has to be an ASSERT: the std::get below throws if the state is anything but Enrolled.
        ASSERT_TRUE(spinUntil([&] { return rig.enrolled(); }));
        EXPECT_TRUE(std::get<Enrolled>(rig.controller()->state().value()).phone.deviceId().startsWith("owner-"));
        page->deleteLater();
    }

    // A second rig with its own controller and config, since the first one is already enrolled as
    // the owner.
    ScreenRig joining;
    TestRelay relay;
    EnrolmentResponder enrolment(company());
    enrolment.grant.role = DeviceRole::member;
    enrolment.grant.relay = relay.url().toString();
    enrolment.grant.addrs = {joining.local()};
    enrolment.grant.sessionPort = joining.head.port();
    joining.head.presenting = &company().branchHead;
    // The join responder wraps the enrolment one: the short code leads over the relay to the
    // enrolment grant, and the phone then enrols with that as if it had been pasted.
    JoinResponder head(kShortCode, enrolment);
    head.hostAt(relay);
    joining.config->relay = relay.url();
    page = joining.show(new WelcomePage);
    spinUntil([&] { return joining.loaded(); });
    typeShortCode("7k3m p9qx");
    // The field turns letters into capitals but leaves the typed space. The responder knows the
    // code without it, so the space has to be dropped on joining for the next check to pass.
    EXPECT_EQ(field("welcome-short-code")->text(), "7K3M P9QX");
    ASSERT_TRUE(spinUntil([&] { return joining.enrolled(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(std::get<Enrolled>(joining.controller()->state().value()).phone.deviceId().startsWith("phone-"));
}

// Feeds made-up exceptions straight to the page's two static mappings, with no page, network or
// rig involved. The next test produces some of the same failures for real.
TEST_P(Welcome, EachFailureReadsAsItsOwnText)
{
    // A genuine till code. The responder never listens and is gone when the lambda returns; only
    // the text is needed.
    const QString till = [] {
        EnrolmentResponder staff(company());
        staff.grant.role = DeviceRole::staff;
        return staff.codeText();
    }();
    const QString member = [] {
        EnrolmentResponder m(company());
        m.grant.role = DeviceRole::member;
        return m.codeText();
    }();
    // join chooses the mapping under test. text is what the user pasted and matters to
    // enrolErrorOf only, so the join rows leave it empty.
    struct Row {
        const char *name;
        std::exception_ptr failure;
        bool join;
        QString text;
        const char *indonesian;
        const char *english;
    };
    // Taking the error by value as auto keeps its exact type in the exception_ptr. A parameter of
    // a base class type would slice it, and the mapping could no longer tell the cases apart.
    const auto failing = [](auto error) { return std::make_exception_ptr(error); };
    // One exception type can give several texts. Of the three pasted FormatError rows only the one
    // with a till code, blanks around it included, reads as a till's. JoinRefused splits into
    // "Wrong code" and the rest. RelayUnavailable reads as busy with true, true, as a dead code
    // with true, false and as unreachable without flags. Types with no text of their own show type
    // and message.
    const std::vector<Row> rows = {
        {"till code", failing(FormatError("A code for a staff")), false, " " + till + "\n",
         "Itu kode untuk kasir, bukan untuk HP.", "That code is for a till, not a phone."},
        {"not a code", failing(FormatError("Not an enrolment code")), false, "hello",
         "Itu bukan kode pendaftaran dari kepala toko.", "That isn't an enrolment code from the head."},
        {"member code refused by format", failing(FormatError("Bad")), false, member,
         "Itu bukan kode pendaftaran dari kepala toko.", "That isn't an enrolment code from the head."},
        {"refused", failing(EnrolmentRejected("Bad proof")), false, member,
         "Kepala toko menolak. Kode berlaku sekali selama 10 menit; minta kode baru.",
         "The head refused. A code works once, for 10 minutes; ask for a new one."},
        {"no head", failing(SocketError("Connection refused")), false, member,
         "Kepala toko tidak terjangkau. Pastikan HP ini di Wi-Fi yang sama dengan kepala toko.",
         "Can't reach the head. Make sure this phone is on the same Wi-Fi as the head."},
        {"anything else", failing(CallFailed("closed", "The session has ended")), false, member,
         "CallFailed(closed): The session has ended", "CallFailed(closed): The session has ended"},
        {"bad character", failing(JoinCodeFormatException("Not in the alphabet", "0")), true, {},
         "Kode singkat tidak punya huruf \u201c0\u201d. Kodenya tidak memakai 0, 1, I, atau O.",
         "A short code has no \u201c0\u201d. Codes use no 0, 1, I or O."},
        {"not eight", failing(JoinCodeFormatException("Seven symbols")), true, {}, "Kode singkat punya 8 huruf.",
         "A short code has 8 characters."},
        {"wrong code", failing(JoinRefused("Wrong code")), true, {},
         "Kode salah. Periksa lagi hurufnya, atau minta kode baru.",
         "Wrong code. Check its characters again, or ask for a new one."},
        {"code gone", failing(JoinRefused("Locked")), true, {},
         "Kode ini sudah tidak berlaku: kedaluwarsa, terkunci setelah 3 kali salah, atau sudah dipakai. Minta kode baru.",
         "This code no longer works: it expired, locked after 3 wrong tries, or was used. Ask for a new one."},
        {"relay busy", failing(RelayUnavailable("429", true, true)), true, {},
         "Relay sedang sibuk. Coba lagi semenit lagi.", "The relay is busy. Try again in a minute."},
        {"relay turned it down", failing(RelayUnavailable("Not paired", true, false)), true, {},
         "Kode ini sudah tidak berlaku: kedaluwarsa, terkunci setelah 3 kali salah, atau sudah dipakai. Minta kode baru.",
         "This code no longer works: it expired, locked after 3 wrong tries, or was used. Ask for a new one."},
        {"relay unreachable", failing(RelayUnavailable("Connection refused")), true, {},
         "Tidak bisa menjangkau relay. Periksa koneksi internet HP ini, lalu coba lagi.",
         "Can\u2019t reach the relay. Check this phone\u2019s internet connection, then try again."},
        {"owner's code by short code", failing(FormatError("A code for a owner")), true, {},
         "Itu bukan kode pendaftaran dari kepala toko.", "That isn't an enrolment code from the head."},
        {"refused after joining", failing(EnrolmentRejected("Bad proof")), true, {},
         "Kepala toko menolak. Kode berlaku sekali selama 10 menit; minta kode baru.",
         "The head refused. A code works once, for 10 minutes; ask for a new one."},
        {"no head after joining", failing(SocketError("Connection refused")), true, {},
         "Kepala toko tidak terjangkau. Pastikan HP ini di Wi-Fi yang sama dengan kepala toko.",
         "Can't reach the head. Make sure this phone is on the same Wi-Fi as the head."},
        {"join anything else", failing(StateError("This app has no relay for codes")), true, {},
         "StateError: This app has no relay for codes", "StateError: This app has no relay for codes"},
    };
    for (const Row &row : rows) {
        const QString shown = row.join ? WelcomePage::joinErrorOf(row.failure)
                                       : WelcomePage::enrolErrorOf(row.failure, row.text);
        // The comparison is exact, down to the apostrophe: the relay text has a curly one in
        // "Can’t", the head text a straight one.
        EXPECT_EQ(shown, say(row.indonesian, row.english)) << row.name;
    }
}

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort()
{
    // Listening without a port number lets the system pick a free one. It is read before close(),
    // as a closed server reports port 0. Nothing reserves the port afterwards, so it is meant for
    // immediate use.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Real failures through the real channels, each on an idle page. Besides the text, an empty vault
// is checked after each attempt in the loop and on the direct path, so a failed attempt leaves no
// keys or enrolment behind.
TEST_P(Welcome, RealFaultsShowTheirTextsAndStoreNothing)
{
    {
        SCOPED_TRACE("the Head refuses");
        Responder head(rig, DeviceRole::member);
        head.responder.faults.badSignature = true;
        open();
        paste(head.responder.codeText());
        // runTask returns when the attempt has finished, so the error can be read on the next line
        // without waiting.
        runTask(page->enrolWith(codeText()));
        EXPECT_EQ(error(), say("Kepala toko menolak. Kode berlaku sekali selama 10 menit; minta kode baru.",
                               "The head refused. A code works once, for 10 minutes; ask for a new one."));
        EXPECT_FALSE(page->busy());
        EXPECT_TRUE(rig.vault->values().isEmpty());

        // Same page, second attempt: its error has to replace the first. The code is pasted afresh
        // because it carries the addresses. badSignature is still set but plays no part, since the
        // connection fails before any proof is exchanged.
        head.responder.grant.addrs = {QStringLiteral("127.0.0.1:%1").arg(closedPort())};
        paste(head.responder.codeText());
        runTask(page->enrolWith(codeText()));
        EXPECT_EQ(error(), say("Kepala toko tidak terjangkau. Pastikan HP ini di Wi-Fi yang sama dengan kepala toko.",
                               "Can't reach the head. Make sure this phone is on the same Wi-Fi as the head."));
        EXPECT_TRUE(rig.vault->values().isEmpty());
    }

    const QString gone = say("Kode ini sudah tidak berlaku: kedaluwarsa, terkunci setelah 3 kali salah, atau sudah "
                             "dipakai. Minta kode baru.",
                             "This code no longer works: it expired, locked after 3 wrong tries, or was used. Ask "
                             "for a new one.");
    struct JoinRow {
        const char *name;
        std::function<void(TestRelay &, JoinResponder &)> arrange;
        QString expected;
    };
    // The relay's scripts are kept per meeting point, so the point is derived from the short code
    // to hit exactly this join.
    const QString point = JoinResponder::joinPointOf(kShortCode);
    const std::vector<JoinRow> joins = {
        {"wrong code", [](TestRelay &, JoinResponder &head) { head.faults.wrongCode = true; },
         say("Kode salah. Periksa lagi hurufnya, atau minta kode baru.",
             "Wrong code. Check its characters again, or ask for a new one.")},
        {"relay busy", [&](TestRelay &relay, JoinResponder &) { relay.script(point, RelayScript{.refuseWith = 429}); },
         say("Relay sedang sibuk. Coba lagi semenit lagi.", "The relay is busy. Try again in a minute.")},
        {"relay closes", [&](TestRelay &relay, JoinResponder &) { relay.script(point, RelayScript{.closeWith = 4001}); },
         gone},
    };
    for (const JoinRow &row : joins) {
        SCOPED_TRACE(row.name);
        ScreenRig joining;
        TestRelay relay;
        // Only the role is set. Each of these joins fails before enrolment, so the grant needs no
        // addresses or session port.
        EnrolmentResponder enrolment(company());
        enrolment.grant.role = DeviceRole::member;
        JoinResponder head(kShortCode, enrolment);
        // Comes before hostAt(), so the fault is in force from the head's first contact with the
        // relay.
        row.arrange(relay, head);
        head.hostAt(relay);
        joining.config->relay = relay.url();
        page = joining.show(new WelcomePage);
        spinUntil([&] { return joining.loaded(); });
        testing::clickOn(page, "welcome-have-short-code");
        // Here the code has a dash. The scripted 429 and 4001 sit at the point of the bare code,
        // so these rows pass only if the dash is removed before the point is worked out.
        runTask(page->joinShort("7K3M-P9QX"));
        EXPECT_EQ(error(), row.expected);
        EXPECT_TRUE(joining.vault->values().isEmpty());
    }

    SCOPED_TRACE("the relay is gone");
    ScreenRig joining;
    {
        // The relay lives just long enough to give a real URL. At the end of the block it is
        // destroyed, and the URL leads nowhere.
        TestRelay stopped;
        joining.config->relay = stopped.url();
    }
    page = joining.show(new WelcomePage);
    spinUntil([&] { return joining.loaded(); });
    testing::clickOn(page, "welcome-have-short-code");
    runTask(page->joinShort(kShortCode));
    EXPECT_EQ(error(), say("Tidak bisa menjangkau relay. Periksa koneksi internet HP ini, lalu coba lagi.",
                           "Can\u2019t reach the relay. Check this phone\u2019s internet connection, then try again."));
}

// The same staff code has two outcomes. With a becomeTill hook its text is handed over and the app
// stays unenrolled with an empty vault; without the hook the user reads that the code is for a
// till.
TEST_P(Welcome, ATillCodeTurnsThisComputerIntoATillOnlyWhenThatIsOffered)
{
    Responder head(rig, DeviceRole::staff);
    const QString code = head.responder.codeText();
    // Scanned: the code goes straight to enrolment, the field stays as it was.
    rig.config->scanCode = [code](QWidget *) -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>("  " + code + "\n");
    };
    QStringList tills;
    // text is taken by value so that it lives in the coroutine's own frame. tills is captured by
    // reference and must outlive the attempt.
    rig.config->becomeTill = [&tills](QString text) -> QCoro::Task<void> {
        tills.append(text);
        co_return;
    };
    open();
    EXPECT_EQ(button("welcome-scan")->label(), say("Pindai kode QR", "Scan QR code"));
    testing::clickOn(page, "welcome-scan");
    ASSERT_TRUE(spinUntil([&] { return !tills.isEmpty(); }));
    // The scanner returned the code with blanks around it, and the hook gets it trimmed and
    // exactly once.
    EXPECT_EQ(tills, QStringList{code});
    EXPECT_EQ(codeText(), QString());
    EXPECT_TRUE(rig.vault->values().isEmpty());
    EXPECT_TRUE(std::holds_alternative<NotEnrolled>(rig.controller()->state().value()));
    page->deleteLater();

    // This rig sets no scanner, relay or becomeTill. The page then leaves the scan and short-code
    // controls out altogether, which is why the checks look for null and not for hidden widgets.
    ScreenRig phoneOnly;
    Responder other(phoneOnly, DeviceRole::staff);
    page = phoneOnly.show(new WelcomePage);
    spinUntil([&] { return phoneOnly.loaded(); });
    EXPECT_EQ(button("welcome-scan"), nullptr);
    EXPECT_EQ(button("welcome-have-short-code"), nullptr);
    EXPECT_EQ(page->findChild<AppField *>("welcome-short-code"), nullptr);
    paste(other.responder.codeText());
    runTask(page->enrolWith(codeText()));
    EXPECT_EQ(error(), say("Itu kode untuk kasir, bukan untuk HP.", "That code is for a till, not a phone."));
    EXPECT_TRUE(phoneOnly.vault->values().isEmpty());
}

TEST_P(Welcome, JoinCodesFillTheFieldOncePerRunAndOnlyWhileIdle)
{
    rig.config->joinCode = QStringLiteral("launch code");
    // Names under .invalid never resolve. The relay is set only so that the page offers the
    // short-code section; no join is tried in this test.
    rig.config->relay = QUrl("wss://relay.invalid/");
    // Holds an attempt open: becomeTill waits for a value from here, so the page stays busy until
    // the test publishes one. The value itself is ignored.
    Broadcast<int> release;
    rig.config->becomeTill = [&release](QString) -> QCoro::Task<void> {
        auto waiting = release.listen();
        auto next = waiting.next();
        co_await next;
    };
    open();
    EXPECT_EQ(codeText(), "launch code");
    rig.config->joinCodes->publish("later code");
    ASSERT_TRUE(spinUntil([&] { return codeText() == "later code"; }));

    // The field shows three lines at least and six at most.
    QPlainTextEdit *edit = field("welcome-code")->textEdit();
    // The field holds a single line at this point, so this is its smallest height.
    const int threeLines = edit->height();
    paste("1\n2\n3\n4\n5\n6");
    const int sixLines = edit->height();
    EXPECT_GT(sixLines, threeLines + 40);
    paste("1\n2\n3\n4\n5\n6\n7\n8\n9");
    // Nine lines are as tall as six, so beyond six the text no longer makes the field grow.
    EXPECT_EQ(edit->height(), sixLines);

    // Blanks start nothing.
    paste(" \n ");
    EXPECT_EQ(edit->height(), threeLines);
    EXPECT_FALSE(button("welcome-connect")->hasAction());
    testing::clickOn(page, "welcome-have-short-code");
    EXPECT_FALSE(page->findChild<QWidget *>("welcome-have-short-code")->isVisible());
    // Lets pending layout and paint events run first, so the picture shows the section opened just
    // above.
    QApplication::processEvents();
    page->window()->grab().save(QCoreApplication::applicationDirPath() + "/" + shot("welcome") + ".png");
    EXPECT_EQ(field("welcome-short-code")->lineEdit()->placeholderText(), "7K3M-P9QX");
    QTest::keyClicks(field("welcome-short-code")->lineEdit(), "  ");
    EXPECT_FALSE(button("welcome-join")->hasAction());
    QTest::keyClicks(field("welcome-short-code")->lineEdit(), "a");
    // One character is enough to enable the button. The length is checked on joining, where a code
    // that is not eight long gets its own error text.
    EXPECT_TRUE(button("welcome-join")->hasAction());

    // While an attempt runs nothing else starts and later codes are dropped.
    Responder head(rig, DeviceRole::staff);
    paste(head.responder.codeText());
    testing::clickOn(page, "welcome-connect");
    // Checked without spinning: the page must be busy as soon as the click returns, or a second
    // click could start another attempt.
    ASSERT_TRUE(page->busy());
    for (const char *name : {"welcome-connect", "welcome-join", "welcome-owner-keys"})
        EXPECT_FALSE(button(name)->hasAction()) << name;
    rig.config->joinCodes->publish("while busy");
    // The condition is never true, so this just runs the event loop for 50 ms. A dropped code
    // leaves nothing to wait for, and this gives a wrongly accepted one time to show up.
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(codeText(), head.responder.codeText());
    release.publish(1);
    ASSERT_TRUE(spinUntil([&] { return !page->busy(); }));
    // Both buttons need non-blank text, so their return also shows that the pasted code and the
    // typed "a" outlived the attempt.
    for (const char *name : {"welcome-connect", "welcome-join", "welcome-owner-keys"})
        EXPECT_TRUE(button(name)->hasAction()) << name;
    // The section stays open.
    EXPECT_TRUE(field("welcome-short-code")->isVisible());

    // The page comes back, as after leaving a company: the launch code is not put in again.
    delete page;
    open();
    EXPECT_EQ(codeText(), QString());
    rig.config->joinCodes->publish("after leaving");
    ASSERT_TRUE(spinUntil([&] { return codeText() == "after leaving"; }));
}

// Keys are asked for three times, by two visits to the page and one direct call to prepareOwner(),
// yet the keyring creates one pair. A code already copied or scanned therefore stays valid for a
// later visit.
TEST_P(Welcome, TheOwnerKeysPageShowsTheSameKeysEachTimeAndCopiesThem)
{
    open();
    testing::clickOn(page, "welcome-owner-keys");
    auto *stack = page->findChild<PageStack *>("welcome-pages");
    // The depth counts pages pushed over the welcome page and not that page itself, so it is 0
    // again after going back.
    ASSERT_EQ(stack->depth(), 1);
    auto *keys = qobject_cast<OwnerKeysPage *>(stack->top());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->windowTitle(), say("Siapkan HP pemilik", "Set up the owner's phone"));
    ASSERT_TRUE(spinUntil([&] { return keys->state() == OwnerKeysPage::State::ready; }));
    // Asks the controller and not the page, so the QR code is compared with an independent answer.
    // The page is ready by now, so this finds the prepared keys and makes no new ones.
    const QString code = runTask(rig.controller()->prepareOwner()).code().toString();
    auto *qr = keys->findChild<QrView *>("owner-keys-qr");
    EXPECT_EQ(qr->text(), code);
    EXPECT_FALSE(qr->isEmpty());
    EXPECT_EQ(qr->width(), 260);
    QApplication::processEvents();
    page->window()->grab().save(QCoreApplication::applicationDirPath() + "/" + shot("owner-keys") + ".png");
    testing::clickOn(keys, "owner-keys-copy");
    EXPECT_EQ(rig.clipboard->texts, QStringList{code});

    testing::clickOn(keys, "owner-keys-back");
    EXPECT_EQ(stack->depth(), 0);
    testing::clickOn(page, "welcome-owner-keys");
    // The page is fetched from the stack again; keys belongs to the visit that ended and is not
    // used from here on.
    auto *again = qobject_cast<OwnerKeysPage *>(stack->top());
    ASSERT_TRUE(spinUntil([&] { return again->state() == OwnerKeysPage::State::ready; }));
    EXPECT_EQ(again->code(), code);
    EXPECT_EQ(rig.keys->created.size(), 1);
}

// A keyring that cannot make keys.
class BrokenKeyring final : public DeviceKeyring {
public:
    QCoro::Task<DeviceKeyPair> create(QString) override
    {
        // The co_return below is never reached, but it makes this function a coroutine. The
        // exception is therefore stored in the task and surfaces where it is awaited; without it
        // the call itself would throw.
        throw StateError("No keyring");
        co_return DeviceKeyPair{SoftwareKeyRef{}, nullptr};
    }
    std::shared_ptr<DeviceSigner> open(const QString &, const DeviceKeyRef &, const QByteArray &) override
    {
        return nullptr;
    }
};

TEST_P(Welcome, KeysThatCannotBeMadeShowTheFailure)
{
    // Replaced before open(), so the broken keyring is in place when the keys page first asks for
    // keys.
    rig.config->keyStore = std::make_shared<BrokenKeyring>();
    open();
    testing::clickOn(page, "welcome-owner-keys");
    auto *keys = qobject_cast<OwnerKeysPage *>(page->findChild<PageStack *>("welcome-pages")->top());
    ASSERT_TRUE(spinUntil([&] { return keys->state() == OwnerKeysPage::State::failed; }));
    // Same form as the catch-all texts of the welcome page: exception type, then message.
    EXPECT_EQ(textOf(keys, "owner-keys-failure"), "StateError: No keyring");
    EXPECT_FALSE(keys->findChild<QWidget *>("owner-keys-qr")->isVisible());
}

// TEST_P only defines the cases; this creates the runs for each language.
KUVRA_BOTH_LANGUAGES(Welcome);

} // namespace
} // namespace kuvra
