/*
 * Drives the roles dialog and the phone enrolment dialog as a user would, by clicks and typed
 * text, against a test Head whose replies each test sets beforehand. The roles dialog is opened
 * directly on a bare window, while the enrolment dialog is reached through a loaded person page
 * and its button. Answers and refusals must be set before the click that asks for them; the tests
 * then spin the event loop until the call or its visible effect arrives. Assertions cover what is
 * shown, the arguments the Head received, and what reached the clipboard and the log.
 */
#include "people_rig.h"

#include "people/enrol_phone_dialog.h"
#include "people/person_page.h"
#include "people/roles_dialog.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/qr_view.h"
#include "ui/molecules/app_field.h"

#include "sync/join_link.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTest>

namespace kuvra::testing {
namespace {

using people::EnrolPhoneDialog;
using people::RolesDialog;

// The branch ids are what manager roles carry, so b1 gives the role "manager@b1"; the names appear
// in the labels alone. A role such as "manager@gone" in the tests below matches neither id.
const people::Branches twoBranches{{"b1", "Pasar Baru"}, {"b2", "Kota"}};

// Opens the roles dialog without a person page, so each case can choose the held roles freely. The
// helpers read the dialog opened last.
class RolesTest : public PeopleScreens {
protected:
    // Person is filled by position here, with the roles sixth and the active flag after them, so a
    // field added or moved in Person before those must be matched in this line.
    RolesDialog *open(QStringList roles, people::Branches branches = twoBranches)
    {
        // A host window is made when there is none, so several dialogs opened in a row share one
        // window.
        if (!window)
            openScreen(new QWidget);
        people::Person person{"p1", "Ani", {}, {}, {}, std::move(roles), true, {}, {}};
        theDialog = people::openRolesDialog(window.get(), backend, person, std::move(branches));
        return theDialog;
    }

    // Finds a box by its "role" property because the role boxes share one object name. Gives null
    // for a role without a box, such as a manager of a branch that is not listed.
    QCheckBox *box(const QString &role) const
    {
        for (QCheckBox *found : theDialog->findChildren<QCheckBox *>("roleCheck"))
            if (found->property("role").toString() == role)
                return found;
        return nullptr;
    }

    // Needs an open dialog: neither theDialog nor the field found is checked for null.
    QLineEdit *others() const { return theDialog->findChild<AppField *>("otherRoles")->lineEdit(); }

    // Turns null by itself when the dialog is deleted, which lets the tests ask whether it is gone
    // without touching freed memory.
    QPointer<RolesDialog> theDialog;
};

// The order of the result is the point: checked positions come first, in the order held or
// checked, and the typed roles follow. With finance, admin, hr, admin held, admin moves ahead of
// finance and hr, and its repeat is dropped.
TEST_F(RolesTest, ChoosesPositionsInTheOrderCheckedThenTypedRolesOnce)
{
    struct Case {
        const char *what;
        QStringList held;
        QStringList click;
        // Null keeps the text the dialog filled in from the held roles, while an empty string
        // clears it; the first and the last case depend on that difference.
        const char *typed; // replaces the text when not null
        QStringList expected;
    };
    // In the third case the text splits into admin, an empty piece, hr, an empty piece, finance
    // and hr. Admin is already checked, the empty pieces and the second hr fall away, and admin,
    // hr, finance remain. In the fourth, a role for an unlisted branch is kept in its held place.
    const Case cases[] = {
        {"held roles as they were", {"finance", "admin", "hr", "admin"}, {}, nullptr, {"admin", "finance", "hr"}},
        {"a manager checked before admin", {}, {"manager@b2", "admin"}, nullptr, {"manager@b2", "admin"}},
        {"Admin typed with the box checked", {"admin"}, {}, " Admin , ,HR  ,, finance,hr", {"admin", "hr", "finance"}},
        {"a manager of a branch gone", {"manager@gone", "admin"}, {}, nullptr, {"manager@gone", "admin"}},
        {"everything cleared", {"admin", "manager@b1", "finance"}, {"admin", "manager@b1"}, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open(c.held);
        for (const QString &role : c.click) {
            // Stops the test before a missing box would be clicked through a null pointer.
            ASSERT_TRUE(box(role)) << role.toStdString();
            box(role)->click();
        }
        if (c.typed)
            others()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(theDialog->chosen(), c.expected);
        // The next open() points theDialog at a new dialog, and the helpers search inside that
        // one, so a closed dialog that still exists cannot answer for it.
        theDialog->close();
    }
}

// Checks what the dialog shows at opening in both languages, then a refused save followed by an
// accepted one on the same dialog.
TEST_F(RolesTest, OpensWithTheHeldRolesAndSavesThem)
{
    inBothLanguages([&](Language language) {
        const bool english = language == Language::english;
        open({"finance", "admin", "manager@gone", "hr"});
        QStringList labels;
        // A plus sign marks a checked box, so one list compares text, order and state together.
        // The held "manager@gone" gets no box.
        for (const QCheckBox *check : theDialog->findChildren<QCheckBox *>("roleCheck"))
            labels.append(check->text() + (check->isChecked() ? "+" : ""));
        // Branches come in the order of their ids.
        EXPECT_EQ(labels, english ? QStringList({"Admin+", "Manager, Pasar Baru", "Manager, Kota"})
                                  : QStringList({"Admin+", "Manajer Pasar Baru", "Manajer Kota"}));
        // The role of the unlisted branch is left out of the text as well, although chosen() still
        // returns it, so the user sees no trace of it here.
        EXPECT_EQ(others()->text(), "finance, hr");
        EXPECT_EQ(textOf(theDialog, "rolesTitle"), english ? "Roles for Ani" : "Peran Ani");
        closeWindow();
    });

    open({"admin"});
    // A refusal must leave the dialog open with the choice intact; the second save below starts
    // from that same dialog.
    far.refuse("people.setRoles", "forbidden", "Only the owner");
    clickOn(theDialog, "saveButton");
    ASSERT_TRUE(far.waitFor("people.setRoles", 1));
    EXPECT_TRUE(spinUntil([&] { return snackBar(theDialog) == "Tidak diizinkan: Only the owner"; }));
    // The pointer is tested first, so a dialog that was deleted fails the check instead of
    // crashing it.
    EXPECT_TRUE(theDialog && theDialog->isVisible());

    far.answer("people.setRoles", nullptr);
    box("manager@b1")->click();
    clickOn(theDialog, "saveButton");
    // The count is two because the refused call was received too.
    ASSERT_TRUE(far.waitFor("people.setRoles", 2));
    EXPECT_EQ(far.received("people.setRoles").back().arguments,
              (Json{{"id", "p1"}, {"roles", {"admin", "manager@b1"}}}));
    // Accepts a hidden dialog as well as a deleted one, since deletion may come later than
    // closing.
    EXPECT_TRUE(spinUntil([&] { return !theDialog || !theDialog->isVisible(); }));
}

// The enrolment dialog as the person page opens it, against the test Head.
class EnrolTest : public PeopleScreensInBothLanguages {
protected:
    void SetUp() override
    {
        PeopleScreensInBothLanguages::SetUp();
        // The default locale is shared by the whole process. Fixing it to US English makes the
        // expected "10:30 AM" independent of the machine, and TearDown puts the system's locale
        // back for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        PeopleScreensInBothLanguages::TearDown();
        QLocale::setDefault(QLocale::system());
    }

    // Sets the answers for the page and for the enrolment before the page is opened, then clicks
    // through to the dialog. It uses EXPECT because ASSERT cannot be used in a function that
    // returns a value; callers assert on the returned pointer instead.
    EnrolPhoneDialog *enrol(const QString &code)
    {
        far.answer("people.get", Json{{"person", personJson("p1", "Ani")}, {"phones", Json::array()}});
        far.answer("people.list", Json{{"people", Json::array()}, {"branches", Json::object()}});
        far.answer("people.enrolPhone", Json{{"code", code.toStdString()}});
        page = new people::PersonPage("p1");
        openScreen(page, false);
        EXPECT_TRUE(spinUntil([&] { return shows(page, "enrolPhone"); }));
        clickOn(page, "enrolPhone");
        EXPECT_TRUE(spinUntil([&] { return dialog<EnrolPhoneDialog>() != nullptr; }));
        theDialog = dialog<EnrolPhoneDialog>();
        EXPECT_EQ(far.received("people.enrolPhone").back().arguments, (Json{{"id", "p1"}}));
        return theDialog;
    }

    // Looks for a visible button, since one that is hidden, itself or through a parent, is still
    // found by name. Null means that none can be seen.
    QWidget *shortCodeButton() const
    {
        for (QWidget *button : theDialog->findChildren<QWidget *>("shortCodeButton"))
            if (button->isVisible())
                return button;
        return nullptr;
    }

    // A failed ASSERT leaves this helper but not the test that called it, so callers go on to
    // their own waits.
    void askShort()
    {
        ASSERT_TRUE(shows(theDialog, "shortCodeButton"));
        clickOn(theDialog, "shortCodeButton");
    }

    QPointer<people::PersonPage> page;
    QPointer<EnrolPhoneDialog> theDialog;
};

TEST_P(EnrolTest, ShowsBothCodesAndCopiesTheTextAndTheLink)
{
    // The spaces and the line break around the code are deliberate: the QR code and the copied
    // text must keep them exactly, while the link is built from the trimmed code.
    const QString code = QStringLiteral("  kv1.Zm9vYmFy-enrol \n");
    ASSERT_TRUE(enrol(code));
    EXPECT_EQ(textOf(theDialog, "enrolTitle"), say("HP Ani", "Ani's phone"));
    EXPECT_TRUE(textOf(theDialog, "enrolIntro").startsWith(say("Di HP Ani, pasang", "On Ani's phone, install")));
    EXPECT_EQ(theDialog->findChild<QrView *>("appPageQr")->text(), "https://kuvra.work/app");
    // Reading the picture back proves that the image itself can be scanned, which comparing the
    // widget's text alone would not.
    EXPECT_EQ(decodedCodes(theDialog->findChild<QrView *>("appPageQr")->image()), QStringList{"https://kuvra.work/app"});
    EXPECT_EQ(decodedCodes(theDialog->findChild<QrView *>("codeQr")->image()), QStringList{code});
    EXPECT_EQ(theDialog->findChild<QrView *>("codeQr")->width(), 200);

    clickOn(theDialog, "copyCode");
    clickOn(theDialog, "copyLink");
    // The link carries the code after the # sign in the URL form of Base64 without trailing equals
    // signs, so no character in it needs escaping.
    const QString fragment = QString::fromLatin1(
        QByteArray("kv1.Zm9vYmFy-enrol").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    EXPECT_EQ(clipboard->texts, (QStringList{code, "https://kuvra.work/join#" + fragment}));
    EXPECT_TRUE(theDialog->isVisible());
    clickOn(theDialog, "doneButton");
    EXPECT_TRUE(spinUntil([&] { return !theDialog || !theDialog->isVisible(); }));
}

TEST_P(EnrolTest, StepsStandSideBySideFrom480)
{
    ASSERT_TRUE(enrol("code"));
    auto *steps = theDialog->findChild<people::EnrolSteps *>("enrolSteps");
    auto *install = steps->findChild<QWidget *>("installStep");
    auto *enrolStep = steps->findChild<QWidget *>("enrolStep");
    // Crosses the limit in both directions, since a layout could switch to one column at 479 and
    // then fail to return at 480.
    for (const int width : {480, 479, 480}) {
        SCOPED_TRACE(width);
        steps->resize(width, 700);
        // Lays the steps out at once; otherwise the positions read below could be those of the
        // previous width.
        steps->layout()->activate();
        const bool side = width >= 480;
        EXPECT_EQ(steps->sideBySide(), side);
        if (side) {
            EXPECT_EQ(enrolStep->y(), install->y());
            EXPECT_EQ(enrolStep->x(), install->x() + install->width() + 24);
            EXPECT_EQ(enrolStep->width(), install->width());
        } else {
            EXPECT_EQ(enrolStep->y(), install->y() + install->height() + 24);
        }
    }
}

TEST_P(EnrolTest, ShowsAShortCodeUntilItsLocalTime)
{
    ASSERT_TRUE(enrol("code"));
    // 03:30 UTC is expected as 10:30, so the test needs a local time zone seven hours ahead of
    // UTC.
    far.answer("people.joinCode", Json{{"code", "482913"}, {"until", "2026-03-02T03:30:00Z"}});
    askShort();
    ASSERT_TRUE(spinUntil([&] { return shows(theDialog, "shortCode"); }));
    EXPECT_EQ(far.received("people.joinCode").back().arguments, (Json{{"id", "p1"}}));
    EXPECT_EQ(shownTexts(theDialog, "shortCode"), QStringList{"482913"});
    EXPECT_EQ(textOf(theDialog, "shortCodeText"),
              say("Untuk HP yang tidak di toko: Ani mengetik kode ini di layar pertama Kuvra Work, lewat Punya kode "
                  "singkat? Berlaku sekali, sampai 10.30, dan terkunci setelah 3 kali salah. Kode baru menggantikan "
                  "yang lama.",
                  "For a phone that isn\u2019t in the shop: Ani types this code on Kuvra Work\u2019s first screen, "
                  "under Have a short code? It works once, until 10:30 AM, and locks after 3 wrong tries. A new code "
                  "replaces the old one."));
    EXPECT_FALSE(shows(theDialog, "shortCodeButton"));
}

// Two error codes are told apart: "closed" counts as an unreachable Head and leaves the button for
// another try, while "unavailable" replaces the button with a lasting note.
TEST_P(EnrolTest, NoShortCodesForGoodButAnUnreachableHeadLeavesTheButton)
{
    ASSERT_TRUE(enrol("code"));
    far.refuse("people.joinCode", "closed", "The link is closed");
    askShort();
    ASSERT_TRUE(spinUntil([&] { return !snackBar(theDialog).isEmpty(); }));
    EXPECT_EQ(snackBar(theDialog), say("Kepala toko tidak terjangkau.", "Can't reach the head."));
    ASSERT_TRUE(spinUntil([&] { return shows(theDialog, "shortCodeButton"); }));
    // The button is disabled while a request runs, so it must be enabled again once the request
    // has failed.
    EXPECT_TRUE(shortCodeButton()->isEnabled());

    far.refuse("people.joinCode", "unavailable", "No short codes here");
    askShort();
    ASSERT_TRUE(spinUntil([&] { return shows(theDialog, "noShortCodes"); }));
    EXPECT_EQ(textOf(theDialog, "noShortCodes"),
              say("Kepala toko ini tidak menawarkan kode singkat.", "This head offers no short codes."));
    EXPECT_FALSE(shows(theDialog, "shortCodeButton"));
}

TEST_P(EnrolTest, ClosingWhileAskingShowsNothing)
{
    ASSERT_TRUE(enrol("code"));
    far.hold("people.joinCode");
    askShort();
    // Waits until the Head holds the request, so the dialog is closed while an answer is really
    // outstanding.
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("people.joinCode") == 1; }));
    ASSERT_TRUE(shortCodeButton());
    EXPECT_FALSE(shortCodeButton()->isEnabled());
    clickOn(theDialog, "doneButton");
    // Waits for deletion and not just hiding, so the late answer arrives when there is no dialog
    // left to receive it.
    ASSERT_TRUE(spinUntil([&] { return !theDialog; }));
    far.release("people.joinCode", 0, CallAnswer::withError("failed", "Too late"));
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrong
    // snack bar time to appear.
    QTest::qWait(100);
    EXPECT_EQ(snackBar(), "");
    EXPECT_EQ(snackBar(page), "");
}

TEST_P(EnrolTest, CodesNeverReachTheLog)
{
    // A Qt message handler is a plain function pointer, so the lambda cannot capture and needs a
    // static list. It outlives one run of the test, which is why it is cleared for each language.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { logged.append(message); });
    ASSERT_TRUE(enrol("SECRET-ENROL-7"));
    // An answer the dialog cannot read: the failure is told in a snack bar, without the code,
    // and nothing of it reaches the log.
    far.answer("people.joinCode", Json{{"code", "SHORT-9"}, {"until", "soon"}});
    askShort();
    // Waits for the dialog to be idle as well, so whatever the failed request logs is collected
    // before the old handler returns.
    ASSERT_TRUE(spinUntil([&] { return !snackBar(theDialog).isEmpty() && !theDialog->busy(); }));
    qInstallMessageHandler(previous);
    EXPECT_EQ(snackBar(theDialog), say("Jawaban kepala toko tidak bisa dibaca.", "The head's answer could not be read."));
    EXPECT_TRUE(shows(theDialog, "shortCodeButton"));
    for (const QString &line : logged) {
        EXPECT_FALSE(line.contains("SECRET")) << line.toStdString();
        EXPECT_FALSE(line.contains("SHORT-9")) << line.toStdString();
    }
}

KUVRA_BOTH_LANGUAGES(EnrolTest);

} // namespace
} // namespace kuvra::testing
