/*
 * Exercises the people list, the page of one person and the form for adding or changing a person,
 * from the first load to the calls their buttons send. Each test puts answers or refusals into the
 * test Head, opens a page and waits for it to load before it clicks. Sent arguments are compared
 * as whole JSON values, so an extra or missing key fails too. A "people" notification stands for a
 * change at the Head and makes an open person page load again.
 */
#include "people_rig.h"

#include "people/people_page.h"
#include "people/person_form.h"
#include "people/person_page.h"

#include "ui/atoms/app_avatar.h"
#include "ui/atoms/app_button.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_select.h"
#include "ui/organisms/app_dialog.h"
#include "ui/section/section_list.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <functional>
#include <ostream>
#include <string>

namespace kuvra::testing {
namespace {

using people::PeoplePage;
using people::PersonForm;
using people::PersonPage;

// The one branch the directory knows. People below with the branch "gone" therefore belong to a
// branch without a name.
const Json branches{{"b1", "Pasar Baru"}};

Json directoryOf(Json people) { return Json{{"people", std::move(people)}, {"branches", branches}}; }

// True for a failed load too, so a wait ends at once instead of running out, and the checks after
// it show what went wrong.
bool loaded(const QWidget *page) { return shows(page, "list") || shows(page, "watchedFailure"); }

class Directory : public PeopleScreensInBothLanguages {
protected:
};

// Covers how rows are worded for complete, inactive and nearly empty records, then that a click
// opens the page of an active person and not of one who left.
TEST_P(Directory, ListsEveryoneAndOpensOnlyThoseStillWorking)
{
    far.answer("people.list", directoryOf(Json::array({
        personJson("p1", "Ani", {{"branch", "b1"}, {"roles", {"admin", "finance"}}}),
        personJson("p2", "budi", {{"branch", "gone"}, {"active", false}, {"roles", {"manager@b1"}}}),
        personJson("p3", "", {{"branch", "gone"}}),
    })));
    // Set ahead because the page opened by the click further down asks for this person straight
    // away.
    far.answer("people.get", Json{{"person", personJson("p1", "Ani")}, {"phones", Json::array()}});
    auto *page = new PeoplePage;
    openScreen(page);
    ASSERT_TRUE(spinUntil([&] { return loaded(page); }));

    QStringList avatars;
    for (const auto *avatar : page->findChildren<AppAvatar *>("personAvatar"))
        avatars.append(avatar->shownText());
    // The avatar takes the first letter without changing its case, and a question mark when the
    // name is empty.
    EXPECT_EQ(avatars, (QStringList{"A", "b", "?"}));
    EXPECT_EQ(shownTexts(page, "rowTitle"), (QStringList{"Ani", "budi", ""}));
    // Three rows give two subtitles: the third person has an unknown branch and no roles, which
    // leaves nothing to show. An unknown branch is skipped without a placeholder, and a role the
    // company named itself appears as written.
    EXPECT_EQ(shownTexts(page, "rowSubtitle"),
              (QStringList{say("Pasar Baru \u00b7 Admin \u00b7 finance", "Pasar Baru \u00b7 Admin \u00b7 finance"),
                           say("Sudah tidak bekerja \u00b7 Manajer Pasar Baru",
                               "No longer works here \u00b7 Manager, Pasar Baru")}));
    const auto rows = page->findChildren<ListRow *>("personRow");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(rows[1]->isEnabled());
    EXPECT_EQ(qobject_cast<AppButton *>(page->findChild<QWidget *>("addPerson"))->label(),
              say("Tambah orang", "Add person"));

    // The disabled row is clicked first, while the stack is still empty, so a page it opened by
    // mistake would show in the depth.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(stack->depth(), 0);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    ASSERT_EQ(stack->depth(), 1);
    auto *opened = qobject_cast<PersonPage *>(stack->top());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->personId(), "p1");
    ASSERT_TRUE(far.waitFor("people.get", 1));
    EXPECT_EQ(far.received("people.get").back().arguments, (Json{{"id", "p1"}}));
}

// One unreadable person fails the whole list; the valid row for Ani is not shown on its own with
// the other silently missing.
TEST_P(Directory, APersonWithoutAnIdShowsTheFailurePanel)
{
    far.answer("people.list", directoryOf(Json::array({personJson("p1", "Ani"), Json{{"name", "Nobody"}}})));
    auto *page = new PeoplePage;
    openScreen(page);
    ASSERT_TRUE(spinUntil([&] { return loaded(page); }));
    EXPECT_EQ(shownTexts(page, "watchedFailureText"),
              QStringList{say("Kepala toko tidak terjangkau.", "Can't reach the head.")});
}

KUVRA_BOTH_LANGUAGES(Directory);

class PersonPageTest : public PeopleScreens {
protected:
    // The person is put into both answers because the page loads the record and the directory. The
    // id is read from the JSON, so a person without one throws here before any page exists.
    PersonPage *open(const Json &person, const Json &phones, bool canManage, people::RowExtras extras = {})
    {
        far.answer("people.get", Json{{"person", person}, {"phones", phones}});
        far.answer("people.list", directoryOf(Json::array({person})));
        page = new PersonPage(QString::fromStdString(person.at("id").get<std::string>()), std::move(extras));
        openScreen(page, canManage);
        EXPECT_TRUE(spinUntil([&] { return loaded(page); }));
        return page;
    }

    // Takes the first button with that name, so it suits names that occur once on the page.
    void click(const char *name)
    {
        auto *button = page->findChild<QAbstractButton *>(name);
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Gives null when no question is open. Look it up again after each step, since a closed
    // question may be deleted.
    AppDialog *question() const { return window->findChild<AppDialog *>(); }

    QPointer<PersonPage> page;
};

// All eight combinations are listed. Changing roles needs the right to manage, a person who is not
// the owner and who is active; enrolling and deactivating need the last two alone; the note
// appears whenever the right is missing.
TEST_F(PersonPageTest, OffersEachActionByRightOwnershipAndActivity)
{
    struct Case {
        bool canManage, owner, active;
        bool change, note, enrolAndDeactivate;
    };
    const Case cases[] = {
        {true, false, true, true, false, true},   {true, false, false, false, false, false},
        {true, true, true, false, false, false},  {true, true, false, false, false, false},
        {false, false, true, false, true, true},  {false, false, false, false, true, false},
        {false, true, true, false, true, false},  {false, true, false, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "canManage " << c.canManage << ", owner " << c.owner << ", active "
                                          << c.active);
        // Braces around one string make a JSON array with one element, the form in which roles are
        // sent; parentheses would make a plain string.
        Json roles = c.owner ? Json{"owner"} : Json{"finance"};
        // A leaving date is given even to active people, which proves that the line about leaving
        // follows the active flag and not the date.
        open(personJson("p1", "Ani", {{"roles", roles}, {"active", c.active}, {"left", "2026-03-01"}}),
             Json::array(), c.canManage);
        EXPECT_TRUE(shows(page, "editPerson"));
        EXPECT_EQ(shows(page, "changeRoles"), c.change);
        EXPECT_EQ(shows(page, "ownerNote"), c.note);
        EXPECT_EQ(shows(page, "enrolPhone"), c.enrolAndDeactivate);
        EXPECT_EQ(shows(page, "deactivate"), c.enrolAndDeactivate);
        EXPECT_EQ(shows(page, "leftLine"), !c.active);
        closeWindow();
    }
}

TEST_F(PersonPageTest, ShowsDetailsExtrasInOrderAndPhonesByState)
{
    // Counts how often the first extra is built, which tells a kept widget from one rebuilt with
    // the same text.
    int made = 0;
    people::RowExtras extras{
        [&made](QWidget *, const people::Person &person) {
            ++made;
            return plainLabel("first:" + person.name, "extra");
        },
        [](QWidget *, const people::Person &person) { return plainLabel("second:" + person.id, "extra"); },
    };
    // Phone-a is revoked, phone-b has the role staff, and phone-c carries the text "yes" where a
    // boolean belongs. Phone-c counts as in use because "yes" is not true, and it alone gets a
    // revoke button, being both a member's phone and not revoked.
    open(personJson("p1", "Ani", {{"branch", "gone"}, {"phone", "0812"}, {"email", ""}}),
         Json::array({Json{{"device", "phone-a"}, {"revoked", true}, {"role", "member"}},
                      Json{{"device", "phone-b"}, {"role", "staff"}},
                      Json{{"device", "phone-c"}, {"revoked", "yes"}, {"role", "member"}}}),
         true, extras);
    EXPECT_EQ(shownTexts(page->findChild<QWidget *>("branchLine"), "rowTitle"), QStringList{"Tanpa cabang"});
    EXPECT_TRUE(shows(page, "phoneNumberLine"));
    // An email that is present but empty still gets its line; a person without the key gets none,
    // as NoPhonesAndNoRoles shows.
    EXPECT_TRUE(shows(page, "emailLine"));
    EXPECT_EQ(shownTexts(page->findChild<QWidget *>("rolesLine"), "rowSubtitle"), QStringList{"Karyawan"});
    EXPECT_EQ(shownTexts(page, "extra"), (QStringList{"first:Ani", "second:p1"}));
    // A reload that leaves the person as they were keeps the extras; a changed person gets new ones.
    far.notify({"people"});
    // Loading the page was the first call, so the second one is the reload.
    ASSERT_TRUE(far.waitFor("people.get", 2));
    ASSERT_TRUE(spinUntil([&] { return far.received("people.list").size() == 2; }));
    EXPECT_TRUE(spinUntil([&] { return shownTexts(page, "extra") == QStringList{"first:Ani", "second:p1"}; }));
    // The same texts would show before and after a rebuild, so the pause lets a late one happen
    // before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(made, 1);
    QStringList phones;
    for (const auto *row : page->findChildren<ListRow *>("phoneRow"))
        phones.append(row->titleLabel()->text() + " " + row->subtitleLabel()->text()
                      + (row->findChild<QWidget *>("revokePhone") ? " +revoke" : ""));
    EXPECT_EQ(phones, (QStringList{"phone-a Dicabut", "phone-b Dipakai", "phone-c Dipakai +revoke"}));

    far.refuse("people.revokePhone", "forbidden", "Only the owner");
    // Phone-c is the one row with this button, so the lookup by name cannot hit another phone.
    click("revokePhone");
    ASSERT_TRUE(far.waitFor("people.revokePhone", 1));
    EXPECT_EQ(far.received("people.revokePhone").back().arguments, (Json{{"device", "phone-c"}}));
    EXPECT_TRUE(spinUntil([&] { return snackBar() == "Tidak diizinkan: Only the owner"; }));

    // The id stays the same and the name changes, which is enough to rebuild both extras,
    // including the one that shows just the id.
    far.answer("people.get", Json{{"person", personJson("p1", "Ani S.")}, {"phones", Json::array()}});
    far.notify({"people"});
    ASSERT_TRUE(spinUntil([&] { return shownTexts(page, "extra") == QStringList{"first:Ani S.", "second:p1"}; }));
    EXPECT_EQ(made, 2);
}

// The enrolment dialog opens on a received code, so a refusal must end in a message on the page
// itself.
TEST_F(PersonPageTest, ARefusedEnrolmentOpensNoDialog)
{
    open(personJson("p1", "Ani"), Json::array(), false);
    far.refuse("people.enrolPhone", "forbidden", "Not your branch");
    click("enrolPhone");
    ASSERT_TRUE(far.waitFor("people.enrolPhone", 1));
    EXPECT_TRUE(spinUntil([&] { return snackBar() == "Tidak diizinkan: Not your branch"; }));
    EXPECT_EQ(window->findChild<QWidget *>("enrolPhoneDialog"), nullptr);
}

// Every way the enrolment can fail ends in a snack bar, never in silence: worded in the app's
// language for a signature the user did not give (the presence prompt dismissed or failed), a
// key the computer cannot use, an answer without a code and a Head that cannot be reached; in
// the Head's own words for its refusal (a Head that hands out no codes).
struct EnrolFailure {
    const char *name;
    // Runs after the page has loaded, so the failure strikes the enrolment and not the loading.
    std::function<void(SectionHead &)> arrange;
    // The complete snack bar text in Indonesian, compared exactly.
    const char *said;
    // Whether the Head records the call. Signing happens before sending, so a failed signature
    // leaves no call behind, and neither does a Head that is down.
    bool reachesHead;
};

// GoogleTest finds this through the namespace of EnrolFailure and prints the name in place of the
// raw bytes of the struct.
void PrintTo(const EnrolFailure &failure, std::ostream *out) { *out << failure.name; }

// PersonPageTest already brings the test base class, so just the parameter interface is added;
// TestWithParam would bring that base in a second time.
class EnrolFailureTest : public PersonPageTest, public ::testing::WithParamInterface<EnrolFailure> {};

TEST_P(EnrolFailureTest, SaysWhyAndOpensNoDialog)
{
    open(personJson("p1", "Ani"), Json::array(), true);
    // The order matters for the case of a Head that is down: arranged before open(), it would
    // leave a failure panel without the button to click.
    GetParam().arrange(far);
    click("enrolPhone");
    EXPECT_TRUE(spinUntil([&] { return snackBar() == QString::fromUtf8(GetParam().said); })) << snackBar().toStdString();
    // Checked after the snack bar has appeared, when the attempt has ended and no dialog can still
    // be on its way.
    EXPECT_EQ(window->findChild<QWidget *>("enrolPhoneDialog"), nullptr);
    EXPECT_EQ(far.received("people.enrolPhone").size(), GetParam().reachesHead ? 1U : 0U);
}

// The last argument names each test after its case, so the names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    PersonPage, EnrolFailureTest,
    ::testing::Values(
        EnrolFailure{"PresenceNotConfirmed",
                     [](SectionHead &far) {
                         // The error code selects the wording; the English message inside the
                         // error does not reach the user.
                         far.failSigning(std::make_exception_ptr(KuvraError("DeviceKeyCancelled", "The user cancelled")));
                     },
                     "Tidak dikirim: Anda belum memastikan bahwa ini Anda.", false},
        EnrolFailure{"NoUsableKey",
                     [](SectionHead &far) {
                         far.failSigning(std::make_exception_ptr(
                             KuvraError("DeviceKeyUnavailable", "This device cannot ask for the user's presence")));
                     },
                     "Tidak dikirim: komputer ini tidak bisa menandatanganinya.", false},
        EnrolFailure{"AnswerWithoutCode",
                     [](SectionHead &far) { far.answer("people.enrolPhone", Json{{"token", "x"}}); },
                     "Jawaban kepala toko tidak bisa dibaca.", true},
        EnrolFailure{"HeadHandsOutNoCodes",
                     [](SectionHead &far) {
                         // Unlike "forbidden", which gets a translated prefix, this code shows the
                         // Head's message unchanged.
                         far.refuse("people.enrolPhone", "unavailable", "This Head hands out no codes");
                     },
                     "This Head hands out no codes", true},
        EnrolFailure{"HeadDown", [](SectionHead &far) { far.down(); }, "Kepala toko tidak terjangkau.", false}),
    [](const ::testing::TestParamInfo<EnrolFailure> &each) { return std::string(each.param.name); });

TEST_F(PersonPageTest, NoPhonesAndNoRoles)
{
    open(personJson("p1", "Ani"), Json::array(), false);
    EXPECT_EQ(shownTexts(page, "noPhones"), QStringList{"Belum ada HP terdaftar."});
    EXPECT_FALSE(shows(page, "phoneNumberLine"));
    EXPECT_FALSE(shows(page, "emailLine"));
}

// Answers the question with no and then with yes, and shows that the page changes through a reload
// and not through the reply to the call.
TEST_F(PersonPageTest, DeactivatesOnlyAfterYesAndFollowsTheReload)
{
    open(personJson("p1", "Ani", {{"roles", {"finance"}}}), Json::array(), true);
    click("deactivate");
    ASSERT_TRUE(spinUntil([&] { return question() && question()->isVisible(); }));
    EXPECT_EQ(textOf(question(), "title"), "Nonaktifkan Ani?");
    QTest::mouseClick(question()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !question() || !question()->isVisible(); }));
    // Gives a call sent by mistake time to arrive, since its absence cannot be waited for.
    QTest::qWait(50);
    EXPECT_TRUE(far.received("people.deactivate").empty());

    far.answer("people.deactivate", nullptr);
    click("deactivate");
    ASSERT_TRUE(spinUntil([&] { return question() && question()->isVisible(); }));
    QTest::mouseClick(question()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(far.waitFor("people.deactivate", 1));
    EXPECT_EQ(far.received("people.deactivate").back().arguments, (Json{{"id", "p1"}}));
    // The Head has the request, yet the actions are still offered: the page keeps the loaded
    // record until the Head reports a change.
    EXPECT_TRUE(shows(page, "changeRoles"));

    far.answer("people.get",
                   Json{{"person", personJson("p1", "Ani", {{"active", false}, {"left", "2026-03-02"}})},
                        {"phones", Json::array()}});
    // Triggers the reload that fetches the inactive record set just above; the answer must be in
    // place before the notification.
    far.notify({"people"});
    ASSERT_TRUE(spinUntil([&] { return shows(page, "leftLine"); }));
    EXPECT_EQ(shownTexts(page->findChild<QWidget *>("leftLine"), "rowTitle"), QStringList{"Berhenti 2026-03-02"});
    EXPECT_FALSE(shows(page, "changeRoles"));
    EXPECT_FALSE(shows(page, "enrolPhone"));
    EXPECT_FALSE(shows(page, "deactivate"));
}

class PersonFormTest : public PeopleScreens {
protected:
    // Looked up on each use because the form goes away after a successful save; null then means
    // closed. The two helpers below need it open.
    PersonForm *form() const { return dialog<PersonForm>(); }
    AppField *field(const char *name) const { return form()->findChild<AppField *>(name); }
    AppButton *save() const { return form()->findChild<AppButton *>("saveButton"); }

};

// Follows the Save button as the name grows from empty to blanks to real text, then checks what is
// sent for a new person.
TEST_F(PersonFormTest, AddsAPersonAsTypedWithoutAnIdOnlyOnceTheNameIsNotBlank)
{
    far.answer("people.list", directoryOf(Json::array()));
    auto *page = new PeoplePage;
    openScreen(page);
    ASSERT_TRUE(spinUntil([&] { return loaded(page); }));
    clickOn(page, "addPerson");
    ASSERT_TRUE(spinUntil([&] { return form() != nullptr; }));
    EXPECT_EQ(textOf(form(), "formTitle"), "Tambah orang");
    EXPECT_FALSE(save()->isEnabled());
    // Blanks do not count as a name when Save is enabled, yet they are not trimmed from what is
    // sent: the name arrives as "   Ani " with the spaces typed here.
    QTest::keyClicks(field("nameField")->lineEdit(), "   ");
    EXPECT_FALSE(save()->isEnabled());
    QTest::keyClicks(field("nameField")->lineEdit(), "Ani ");
    EXPECT_TRUE(save()->isEnabled());

    far.answer("people.save", nullptr);
    QTest::mouseClick(save(), Qt::LeftButton);
    ASSERT_TRUE(far.waitFor("people.save", 1));
    // The missing id marks a new person, and no chosen branch is sent as null, not as an empty
    // string.
    EXPECT_EQ(far.received("people.save").back().arguments,
              (Json{{"person", {{"name", "   Ani "}, {"phone", ""}, {"email", ""}, {"branch", nullptr}}}}));
    EXPECT_TRUE(spinUntil([&] { return form() == nullptr; }));
}

// A branch the directory no longer lists must survive an edit that does not touch it, or saving a
// new phone number would move the person out of the branch.
TEST_F(PersonFormTest, EditingKeepsABranchNoLongerListedUntilAnotherIsChosenAndStaysOpenWhenRefused)
{
    far.answer("people.get",
                   Json{{"person", personJson("p1", "Ani", {{"branch", "gone"}, {"phone", "0812"}})},
                        {"phones", Json::array()}});
    far.answer("people.list", directoryOf(Json::array()));
    auto *page = new PersonPage("p1");
    openScreen(page);
    ASSERT_TRUE(spinUntil([&] { return loaded(page); }));
    clickOn(page, "editPerson");
    ASSERT_TRUE(spinUntil([&] { return form() != nullptr; }));
    EXPECT_EQ(textOf(form(), "formTitle"), "Ubah data");
    // The page made the first request and the form makes one of its own, so this waits until the
    // form has asked for the branches.
    ASSERT_TRUE(far.waitFor("people.list", 2));

    far.refuse("people.save", "conflict", "Someone changed it");
    QTest::mouseClick(save(), Qt::LeftButton);
    ASSERT_TRUE(far.waitFor("people.save", 1));
    // The record goes back with its id and with "gone" as its branch, and the missing email
    // becomes an empty string.
    EXPECT_EQ(far.received("people.save").back().arguments,
              (Json{{"person", {{"id", "p1"}, {"name", "Ani"}, {"phone", "0812"}, {"email", ""}, {"branch", "gone"}}}}));
    EXPECT_TRUE(spinUntil([&] { return snackBar(form()) == "Someone changed it"; }));
    // Stops here if the refusal closed the form, since the steps below use the same form.
    ASSERT_TRUE(form());

    auto *select = form()->findChild<AppSelectBase *>("branchSelect");
    select->open();
    // The sheet with the options does not exist until the select has opened, so it must not be
    // searched earlier.
    ASSERT_TRUE(spinUntil([&] { return select->sheet() != nullptr; }));
    QStringList offered;
    // Walks option-0, option-1 and so on until a number is missing, which ends the loop without
    // knowing the count.
    for (int i = 0; auto *option = select->sheet()->findChild<QAbstractButton *>(QStringLiteral("option-%1").arg(i)); ++i)
        offered.append(option->text());
    // The old branch is kept as a value but is not offered, so once another is chosen there is no
    // option to go back to it.
    EXPECT_EQ(offered, (QStringList{"Tanpa cabang", "Pasar Baru"}));
    QTest::mouseClick(select->sheet()->findChild<QAbstractButton *>("option-1"), Qt::LeftButton);
    EXPECT_EQ(form()->branch(), std::optional<QString>("b1"));
    select->open();
    ASSERT_TRUE(spinUntil([&] { return select->sheet() != nullptr; }));
    QTest::mouseClick(select->sheet()->findChild<QAbstractButton *>("option-0"), Qt::LeftButton);
    // Option 0 stands for no branch: an empty optional in the form, which saveArguments() turns
    // into null.
    EXPECT_EQ(form()->branch(), std::nullopt);
    EXPECT_EQ(form()->saveArguments().at("person").at("branch"), nullptr);
}

} // namespace
} // namespace kuvra::testing
