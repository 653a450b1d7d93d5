/*
 * Tests how browser sign-in codes are parsed and shown, and drives two pages that fetch them: one
 * for signing in on a browser yourself and one for inviting other people. The page tests script
 * the Head's answers in the rig's book, show the page, spin the event loop until an expected call
 * or text appears, then compare the calls received and the texts on screen. The answers have to be
 * scripted before the page is shown, because showing it sends the first calls. Delayed answers
 * wait for headClock, so a test decides when a reply arrives and can look at the page before it
 * does.
 */
#include "kuvra_people/ui/browser_code_page.h"

#include "phone_rig.h"

#include "sync/errors.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_select.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace kuvra {
namespace {

using phone::Code;
using phone_test::Json;
using phone_test::PhoneRig;
using testing::spinUntil;
using testing::textOf;

QStringList codesOn(const QWidget *root)
{
    return testing::shownTexts(root, "codeText");
}

// Local time is Jakarta's (UTC+7) and times are written in 24 hours.
class InJakarta : public ::testing::Test {
protected:
    // The C library reads TZ when tzset() runs, so the variable has to be set first. The old value
    // is kept for TearDown, since the environment, the default locale and the app language outlive
    // this test.
    void SetUp() override
    {
        zone_ = qgetenv("TZ");
        qputenv("TZ", "Asia/Jakarta");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        setAppLanguage(Language::english);
    }
    void TearDown() override
    {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing. Testing isNull() keeps the two apart, so TZ is removed again only if it was not
        // there before.
        if (zone_.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone_);
        tzset();
        QLocale::setDefault(QLocale::system());
        setAppLanguage(Language::indonesian);
    }

private:
    QByteArray zone_;
};

TEST(Code, ShowsAHyphenAfterTheFourthCharacter)
{
    // The hyphen comes as soon as four characters are there, even with nothing after them: "ABCD"
    // becomes "ABCD-", while the three characters of "AB7" stay as they are and an empty code
    // stays empty.
    const std::pair<const char *, const char *> cases[] = {
        {"ABCDEFGH", "ABCD-EFGH"}, {"ABCD", "ABCD-"}, {"AB7", "AB7"}, {"", ""}};
    for (const auto &[code, shown] : cases)
        EXPECT_EQ(Code::fromJson({{"code", code}, {"expires", "2026-01-01T08:30:00Z"}}).shown(), shown) << code;
    // A code that is absent and an expiry that cannot be read fail in different ways: the first is
    // a TypeError, the second a FormatError.
    EXPECT_THROW(Code::fromJson({{"expires", "2026-01-01T08:30:00Z"}}), TypeError);
    EXPECT_THROW(Code::fromJson({{"code", "ABCD"}, {"expires", "soon"}}), FormatError);
}

TEST_F(InJakarta, TheCodeCardShowsTheExpiryInLocalTime)
{
    // The expiry is in UTC; 08:30 plus Jakarta's seven hours gives the 15:30 expected on both
    // cards.
    const Code code = Code::fromJson({{"code", "ABCDEFGH"}, {"expires", "2026-01-01T08:30:00Z"}});
    auto window = testing::themedWindow();
    auto *own = new phone::CodeCard(code, false, window.get());
    auto *handed = new phone::CodeCard(code, true, window.get());
    EXPECT_EQ(textOf(own, "codeValidity"), "One-time use, valid until 15:30.");
    EXPECT_EQ(textOf(handed, "codeValidity"), "Hand it over in person; one-time use, valid until 15:30.");
    const QLabel *shown = own->findChild<QLabel *>("codeText");
    EXPECT_EQ(shown->text(), "ABCD-EFGH");
    EXPECT_TRUE(shown->textInteractionFlags() & Qt::TextSelectableByMouse);
    // QFontInfo describes the font that was really matched, not the one asked for, so this fails
    // if the requested family falls back to a proportional one.
    EXPECT_TRUE(QFontInfo(shown->font()).fixedPitch());
}

TEST_F(InJakarta, TheCodePageOffersOnceAndAgainOnlyWhenTheOfferFinished)
{
    PhoneRig rig;
    // The answer is held for five seconds of the Head's clock, which leaves time to see the page
    // waiting, with progress shown and New code not pressable.
    rig.book.answer("browser.offer", {{"code", "K7QP2M9X"}, {"expires", "2026-01-01T08:30:00Z"}}, std::chrono::seconds(5));
    const Enrolled now = rig.start();
    auto &page = rig.show(new BrowserCodePage(now.link));
    EXPECT_EQ(page.windowTitle(), "Sign in on a browser");
    auto *newCode = page.findChild<AppButton *>("newCode");
    ASSERT_TRUE(spinUntil([&] { return rig.book.count("browser.offer") == 1; }));
    EXPECT_TRUE(testing::shows(&page, "codeProgress"));
    EXPECT_FALSE(phone_test::pressable(newCode));

    // Lets the held answer go; from here the code replaces the wait and New code can be pressed.
    rig.headClock.advance(std::chrono::seconds(5));
    ASSERT_TRUE(spinUntil([&] { return codesOn(&page) == QStringList{"K7QP-2M9X"}; }));
    EXPECT_EQ(textOf(&page, "codeValidity"), "One-time use, valid until 15:30.");
    EXPECT_TRUE(rig.book.callsOf("browser.offer").front().signatureValid);
    // An offer carries no arguments, unlike browser.invitation, which has to name the invite it
    // wants a code for.
    EXPECT_EQ(rig.book.callsOf("browser.offer").front().arguments, Json::object());
    EXPECT_TRUE(phone_test::pressable(newCode));

    // A refused offer shows the Head's message in place of the code; New code tries again.
    rig.book.fail("browser.offer", "forbidden", "Browser sign-in is off");
    QTest::mouseClick(newCode, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return textOf(&page, "codeError") == "Browser sign-in is off"; }));
    EXPECT_TRUE(codesOn(&page).isEmpty());
    // One call from showing the page and one from the click: a refusal is not retried by itself.
    EXPECT_EQ(rig.book.count("browser.offer"), 2u);
    EXPECT_TRUE(phone_test::pressable(newCode));
}

// An owner's invite page opened once the link is up, so that only the page asks for invites.
struct InviteRig : PhoneRig {
    // Null until open() has run. It points at a connection that the rig's Head holds, and tests
    // use it to send change notices to the page.
    testing::HeadConnection *connection = nullptr;

    // Returns a reference, so GoogleTest's ASSERT macros, which need a void function, cannot be
    // used here; a link that fails to connect throws and so fails the test.
    BrowserInvitePage &open()
    {
        const Enrolled now = start();
        connection = &head.nextConnection();
        if (!connection->waitForHandshake() || !spinUntil([&] { return now.link->connected(); }))
            throw std::runtime_error("The link did not connect");
        phone_test::idle();
        return show(new BrowserInvitePage(now.link));
    }
};

Json invite(const char *id, const char *name, const char *status)
{
    return {{"id", id}, {"name", name}, {"status", status}};
}

Json codeAnswer(const char *code)
{
    return {{"code", code}, {"expires", "2026-01-01T08:30:00Z"}};
}

class InvitePage : public testing::InBothLanguages {};

// The three invites cover the three statuses. Only the approved one, i2, leads to a
// browser.invitation call and a code card; the pending and the refused one are listed with a
// status text instead.
TEST_P(InvitePage, OffersActivePeopleAndShowsCodesAndWaitingInvites)
{
    InviteRig rig;
    rig.book.answer("people.list", {{"people",
                                     {{{"id", "p1"}, {"name", "Ana"}, {"active", true}},
                                      {{"id", "p2"}, {"name", "Budi"}, {"active", false}},
                                      {{"id", "p3"}, {"name", "Citra"}, {"active", true}}}}});
    rig.book.answer("browser.invites", {{"invites",
                                         {invite("i1", "Dewi", "pending"), invite("i2", "Eka", "approved"),
                                          invite("i3", "Fajar", "refused")}}});
    rig.book.answer("browser.invitation", codeAnswer("ABCDEFGH"));
    auto &page = rig.open();
    EXPECT_EQ(page.windowTitle(), say("Kode masuk untuk orang lain", "Sign-in code for someone else"));

    ASSERT_TRUE(spinUntil([&] { return codesOn(&page) == QStringList{"ABCD-EFGH"}; }));
    EXPECT_EQ(testing::shownTexts(&page, "codePerson"), QStringList{"Eka"});
    EXPECT_EQ(testing::shownTexts(&page, "askPerson"), (QStringList{"Dewi", "Fajar"}));
    EXPECT_EQ(testing::shownTexts(&page, "askStatus"), (QStringList{say("Menunggu persetujuan pemilik…", "Waiting for the owner's approval…"),
                                                       say("Pemilik tidak menyetujui", "The owner didn't approve")}));
    ASSERT_EQ(rig.book.callsOf("browser.invitation").size(), 1u);
    EXPECT_EQ(rig.book.callsOf("browser.invitation").front().arguments, (Json{{"id", "i2"}}));

    auto *person = page.findChild<AppSelect<phone::Invitee> *>("invitePerson");
    // The select may not exist yet at the first lookup, so the predicate searches again on each
    // pass and stores what it finds in person.
    ASSERT_TRUE(spinUntil([&] { return person != nullptr || (person = page.findChild<AppSelect<phone::Invitee> *>("invitePerson")); }));
    EXPECT_EQ(person->label(), say("Orang", "Person"));
    // Budi is inactive and left out, so Citra is the second option although she is third in the
    // Head's list.
    EXPECT_EQ(person->options(), (QList<phone::Invitee>{{"p1", "Ana"}, {"p3", "Citra"}}));
    EXPECT_FALSE(person->value().has_value());

    // Choosing a person invites them and refreshes; a refusal shows under the field.
    rig.book.fail("browser.invite", "forbidden", "Citra already has a passkey");
    // Counted before the choice, so that the comparison at the end shows that a refused invite
    // does not fetch the list again.
    const std::size_t listings = rig.book.count("browser.invites");
    person->open();
    // Options are numbered from zero: option-1 is Citra, which the p3 in the sent arguments
    // confirms.
    testing::clickOn(person->sheet(), "option-1");
    ASSERT_TRUE(spinUntil([&] { return textOf(&page, "inviteError") == "Citra already has a passkey"; }));
    ASSERT_EQ(rig.book.callsOf("browser.invite").size(), 1u);
    EXPECT_EQ(rig.book.callsOf("browser.invite").front().arguments, (Json{{"person", "p3"}}));
    EXPECT_TRUE(rig.book.callsOf("browser.invite").front().signatureValid);
    // The refusal leaves the choice in place and the field enabled, so the user can see whom it
    // was about and choose again.
    EXPECT_EQ(person->value(), (phone::Invitee{"p3", "Citra"}));
    EXPECT_TRUE(person->isEnabled());
    EXPECT_EQ(rig.book.count("browser.invites"), listings);
}

KUVRA_BOTH_LANGUAGES(InvitePage);

TEST(InvitePageRefresh, NoticesDuringARefreshCauseExactlyOneMore)
{
    InviteRig rig;
    rig.book.answer("people.list", {{"people", Json::array()}});
    // Holding each listing for ten seconds keeps the first refresh running while the notices below
    // arrive.
    rig.book.answer("browser.invites", {{"invites", Json::array()}}, std::chrono::seconds(10));
    rig.open();
    ASSERT_TRUE(spinUntil([&] { return rig.book.count("browser.invites") == 1; }));
    // Each of the three notices has a topic the page follows, the last one beside a topic it
    // ignores. None may start a second listing while the first is still unanswered.
    rig.connection->sendChanged({"approval"});
    rig.connection->sendChanged({"notices"});
    rig.connection->sendChanged({"approval", "leave"});
    phone_test::idle();
    EXPECT_EQ(rig.book.count("browser.invites"), 1u);

    rig.headClock.advance(std::chrono::seconds(10));
    // The first answer lets the waiting refresh start, and the three notices together make one
    // call, not three.
    ASSERT_TRUE(spinUntil([&] { return rig.book.count("browser.invites") == 2; }));
    rig.headClock.advance(std::chrono::seconds(10));
    // The second listing is answered too, and the longer wait gives a wrongly queued third one
    // time to show up.
    phone_test::idle(std::chrono::milliseconds(300));
    EXPECT_EQ(rig.book.count("browser.invites"), 2u);

    // Topics the page does not follow start nothing.
    rig.connection->sendChanged({"leave"});
    phone_test::idle();
    EXPECT_EQ(rig.book.count("browser.invites"), 2u);
}

// The second listing approves Eka and Fajar, but only Eka's code can be fetched. Her card is
// shown, the error is Fajar's, and the waiting list stays that of the first listing.
TEST(InvitePageRefresh, AFailedInvitationKeepsTheCodesBeforeItAndTheOldList)
{
    setAppLanguage(Language::english);
    InviteRig rig;
    rig.book.answer("people.list", {{"people", Json::array()}});
    rig.book.answer("browser.invites", {{"invites", {invite("i1", "Dewi", "pending")}}});
    auto &page = rig.open();
    ASSERT_TRUE(spinUntil([&] { return testing::shownTexts(&page, "askPerson") == QStringList{"Dewi"}; }));

    // Replaces the scripted answer for later calls only; the page asks again when the notice below
    // arrives.
    rig.book.answer("browser.invites", {{"invites",
                                         {invite("i2", "Eka", "approved"), invite("i3", "Fajar", "approved"),
                                          invite("i4", "Gita", "pending")}}});
    // Answers by invite id, because the same command has to succeed for i2 and fail for i3 within
    // one refresh.
    rig.book.answerWith("browser.invitation", [](const testing::ReceivedCall &call) {
        if (call.arguments.value("id", "") == "i2")
            return testing::CallAnswer::withResult(codeAnswer("EKA12345"));
        return testing::CallAnswer::withError("failed", "Fajar's code is gone");
    });
    rig.connection->sendChanged({"notices"});
    ASSERT_TRUE(spinUntil([&] { return textOf(&page, "inviteError") == "Fajar's code is gone"; }));
    // Rows added to a shown page show from the event loop.
    EXPECT_TRUE(spinUntil([&] { return codesOn(&page) == QStringList{"EKA1-2345"}; }));
    EXPECT_EQ(testing::shownTexts(&page, "codePerson"), QStringList{"Eka"});
    // The new listing has Gita waiting and no Dewi, so Dewi still being shown proves that the
    // failed refresh did not replace the list.
    EXPECT_EQ(testing::shownTexts(&page, "askPerson"), QStringList{"Dewi"});
    setAppLanguage(Language::indonesian);
}

} // namespace
} // namespace kuvra
