/*
 * Checks the page on which users see their own record and phones, by giving it one "people.me"
 * answer at a time and reading the rows it shows. Each test opens the page through the fixture,
 * which returns once either the list or the failure panel is visible. Tests that open more than
 * one page close the window in between.
 */
#include "people_rig.h"

#include "people/me_page.h"

#include "ui/section/section_list.h"

#include <QLabel>
#include <QPointer>

namespace kuvra::testing {
namespace {

class MeTest : public PeopleScreensInBothLanguages {
protected:
    // The page is told that it runs on "phone-this", the device id the phone rows are compared
    // with. Either outcome ends the wait, so the tests must check which one came.
    void open(const Json &answer)
    {
        far.answer("people.me", answer);
        page = new people::MePage("phone-this");
        openScreen(page, false);
        ASSERT_TRUE(spinUntil([&] { return shows(page, "list") || shows(page, "watchedFailure"); }));
    }

    QStringList phones() const
    {
        QStringList rows;
        for (const auto *row : page->findChildren<ListRow *>("phoneRow"))
            rows.append(row->titleLabel()->text() + ": " + row->subtitleLabel()->text());
        return rows;
    }

    QPointer<people::MePage> page;
};

TEST_P(MeTest, WithoutARecordStillListsThePhones)
{
    const Json enrolled = Json::array({Json{{"device", "phone-this"}, {"revoked", true}}, Json{{"device", "phone-old"}}});
    // Null, a bare string and an object without an id all count as having no record, and none of
    // them may hide the phones.
    for (const Json &person : {Json(nullptr), Json("p1"), Json{{"name", "No id"}}}) {
        SCOPED_TRACE(person.dump());
        open(Json{{"person", person}, {"phones", enrolled}, {"branches", Json::object()}});
        EXPECT_EQ(shownTexts(page, "notInList"),
                  QStringList{say("Anda belum ada di daftar orang perusahaan.",
                                  "You're not in the company's people list yet.")});
        EXPECT_EQ(shownTexts(page, "myPhonesHeading"), QStringList{say("HP saya", "My phones")});
        // Being revoked wins over being the current phone, so phone-this reads as revoked here. A
        // phone without a "revoked" value is in use.
        EXPECT_EQ(phones(), (QStringList{say("phone-this: Dicabut", "phone-this: Revoked"),
                                         say("phone-old: Dipakai", "phone-old: In use")}));
        closeWindow();
    }
}

TEST_P(MeTest, ShowsTheRecordAndMarksThisPhone)
{
    open(Json{{"person", personJson("p1", "Ani", {{"branch", "b1"}, {"roles", {"manager@b1"}}, {"email", "a@x.id"}})},
              {"phones", Json::array({Json{{"device", "phone-a"}, {"revoked", false}}, Json{{"device", "phone-this"}}})},
              {"branches", Json{{"b1", "Pasar Baru"}}}});
    EXPECT_FALSE(shows(page, "notInList"));
    EXPECT_EQ(shownTexts(page->findChild<QWidget *>("nameLine"), "rowSubtitle"),
              QStringList{say("Pasar Baru \u00b7 Manajer Pasar Baru", "Pasar Baru \u00b7 Manager, Pasar Baru")});
    EXPECT_TRUE(shows(page, "emailLine"));
    EXPECT_FALSE(shows(page, "phoneNumberLine"));
    EXPECT_EQ(phones(), (QStringList{say("phone-a: Dipakai", "phone-a: In use"),
                                     say("phone-this: HP ini", "phone-this: This phone")}));
    closeWindow();

    // The branch id has no name in the answer and there are no roles, so the line under the name
    // is left out rather than showing the raw id.
    open(Json{{"person", personJson("p1", "Ani", {{"branch", "gone"}})}, {"phones", Json::array()},
              {"branches", Json::object()}});
    EXPECT_EQ(shownTexts(page->findChild<QWidget *>("nameLine"), "rowTitle"), QStringList{"Ani"});
    EXPECT_EQ(shownTexts(page->findChild<QWidget *>("nameLine"), "rowSubtitle"), QStringList{});
    EXPECT_TRUE(phones().isEmpty());
}

TEST_P(MeTest, AnAnswerWithoutPhonesOrBranchesIsAFailure)
{
    // The first answer lacks phones, the second lacks branches, and the third has a phone whose
    // device is a number instead of text. Each must fail the whole page, unlike a missing person.
    for (const Json &answer : {Json{{"person", nullptr}, {"branches", Json::object()}},
                               Json{{"person", nullptr}, {"phones", Json::array()}},
                               Json{{"phones", Json::array({Json{{"device", 7}}})}, {"branches", Json::object()}}}) {
        SCOPED_TRACE(answer.dump());
        open(answer);
        EXPECT_TRUE(shows(page, "watchedFailure"));
        closeWindow();
    }
}

KUVRA_BOTH_LANGUAGES(MeTest);

} // namespace
} // namespace kuvra::testing
