#include "announcement_screens.h"

#include "announcements/announcements_page.h"
#include "announcements/post_row.h"
#include "announcements/posted_on.h"
#include "ui/atoms/accessible_list.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

namespace kuvra::testing {
namespace {

using announcements::AnnouncementsPage;
using announcements::Glyph;
using announcements::PostRow;

class Feed : public AnnouncementScreens {
protected:
    AnnouncementsPage *openFeed(Json posts, bool canManage = false, bool withCount = true)
    {
        far.answer("announcements.feed", {{"posts", std::move(posts)}});
        far.answer("announcements.unread", 2);
        auto *page = new AnnouncementsPage;
        feed = page;
        start(page, canManage, withCount);
        EXPECT_TRUE(spinUntil([&] { return !rows().isEmpty() || page->findChild<QLabel *>("noNews"); }));
        return page;
    }

    // The rows of the feed's current content, also while another page covers it.
    QList<PostRow *> rows() const
    {
        QList<PostRow *> current;
        for (PostRow *row : feed->findChildren<PostRow *>("postRow")) {
            bool shown = true;
            for (QWidget *up = row; up && up != feed; up = up->parentWidget())
                shown = shown && !up->isHidden();
            if (shown)
                current.append(row);
        }
        return current;
    }
    QPointer<AnnouncementsPage> feed;
    PostRow *row(const char *id) const
    {
        for (PostRow *candidate : rows())
            if (candidate->property("postId").toString() == id)
                return candidate;
        return nullptr;
    }
    static bool looksRead(PostRow *row)
    {
        return !row->titleLabel()->font().bold() && row->leading()->tone() != Glyph::Tone::accent;
    }
};

TEST_F(Feed, OpeningAPostMarksItReadAtOnceAndARefusalUndoesIt)
{
    openFeed(Json::array({post("p1", "Libur"), post("p2", "Rapat", {{"read", true}})}));
    ASSERT_EQ(rows().size(), 2);
    EXPECT_FALSE(looksRead(row("p1")));
    EXPECT_TRUE(looksRead(row("p2")));

    far.hold("announcements.read");
    row("p1")->click();
    EXPECT_TRUE(looksRead(row("p1")));
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("announcements.read") == 1; }));
    EXPECT_EQ(far.heldCall("announcements.read", 0).arguments, (Json{{"id", "p1"}}));
    ASSERT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->top()->findChild<QLabel *>("postBody")->text(), "Body of Libur");

    far.release("announcements.read", 0, CallAnswer::withError("forbidden", "No"));
    ASSERT_TRUE(spinUntil([&] { return !looksRead(row("p1")); }));
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(snackBar(), "");

    // A post already read sends nothing.
    row("p2")->click();
    QTest::qWait(30);
    EXPECT_EQ(far.received("announcements.read").size(), 1u);
}

TEST_F(Feed, TheMarkSetsTheBadgeFromTheHeadsAnswer)
{
    openFeed(Json::array({post("p1", "Libur")}));
    ASSERT_TRUE(spinUntil([&] { return count->value() == 2; }));
    far.answer("announcements.read", 1);
    row("p1")->click();
    EXPECT_TRUE(spinUntil([&] { return count->value() == 1; }));
}

TEST_F(Feed, WithoutACountTheMarkStillReachesTheHead)
{
    openFeed(Json::array({post("p1", "Libur")}), false, false);
    far.answer("announcements.read", 0);
    row("p1")->click();
    EXPECT_TRUE(far.waitFor("announcements.read", 1));
}

TEST_F(Feed, AnEmptyNoticeReloadsFeedAndCountAndAnotherTopicNothing)
{
    openFeed(Json::array());
    EXPECT_TRUE(spinUntil([&] {
        auto *noNews = window->findChild<QLabel *>("noNews");
        return noNews && noNews->isVisible();
    }));
    ASSERT_TRUE(spinUntil([&] { return count->value() == 2; }));
    const std::size_t feeds = far.received("announcements.feed").size();
    const std::size_t counts = far.received("announcements.unread").size();

    far.notify({"leave"});
    QTest::qWait(50);
    EXPECT_EQ(far.received("announcements.feed").size(), feeds);
    EXPECT_EQ(far.received("announcements.unread").size(), counts);

    far.answer("announcements.feed", {{"posts", Json::array({post("p9", "Baru")})}});
    far.answer("announcements.unread", 5);
    far.notify({});
    ASSERT_TRUE(spinUntil([&] { return row("p9") != nullptr; }));
    EXPECT_TRUE(spinUntil([&] { return count->value() == 5; }));
}

TEST_F(Feed, TheCountKeepsItsValueOnARefusalOrAnAnswerThatIsNoInteger)
{
    openFeed(Json::array());
    ASSERT_TRUE(spinUntil([&] { return count->value() == 2; }));
    for (const Json &answer : {Json("3"), Json(true), Json{{"unread", 3}}, Json(nullptr)}) {
        far.answer("announcements.unread", answer);
        std::string failure;
        try {
            runTask(count->refresh());
        } catch (const std::exception &error) {
            failure = error.what();
        }
        EXPECT_NE(failure, "") << answer.dump();
        EXPECT_EQ(count->value(), 2);
    }
    far.refuse("announcements.unread", "forbidden", "No");
    EXPECT_NO_THROW(runTask(count->refresh()));
    EXPECT_EQ(count->value(), 2);
}

TEST_F(Feed, PostsOfTheWrongShapeShowTheErrorPanel)
{
    for (const Json &feed : {Json::array(), Json{{"posts", {{{"title", "no id"}}}}}, Json{{"posts", {1}}},
                             Json{{"posts", "none"}}}) {
        window.reset();
        far.answer("announcements.feed", feed);
        start(new AnnouncementsPage, false);
        EXPECT_TRUE(spinUntil([&] { return window->findChild<QWidget *>("watchedFailure") != nullptr; }))
            << feed.dump();
    }
}

TEST_F(Feed, RowsAndThePostPageShowAuthorDatesAndPins)
{
    setAppLanguage(Language::english);
    openFeed(Json::array({post("p1", "Libur", {{"authorName", "Ani"}, {"pinned", true},
                                               {"expiresAt", "2026-03-10T16:59:00.000Z"}}),
                          post("p2", "Rapat", {{"authorName", nullptr}})}));
    EXPECT_EQ(row("p1")->subtitleLabel()->text(), "Ani \u00b7 Sun, Mar 1 9:30 AM");
    EXPECT_EQ(row("p1")->leading()->icon(), announcements::glyphs::pushPin);
    EXPECT_EQ(row("p2")->subtitleLabel()->text(), "Sun, Mar 1 9:30 AM");
    // What the look shows is read too, and an opened post reads as read.
    EXPECT_EQ(kuvra::shownTexts(row("p1")), QStringList({"Libur", "Ani \u00b7 Sun, Mar 1 9:30 AM, Pinned, Unread"}));
    EXPECT_EQ(kuvra::shownTexts(row("p2")), QStringList({"Rapat", "Sun, Mar 1 9:30 AM, Unread"}));
    row("p1")->click();
    ASSERT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->top()->findChild<QLabel *>("postDetails")->text(),
              "From Ani \u00b7 Sun, Mar 1 9:30 AM \u00b7 Valid until Tue, Mar 10 11:59 PM");
    EXPECT_EQ(stack->top()->windowTitle(), "News");
    stack->pop();
    EXPECT_EQ(kuvra::shownTexts(row("p1")), QStringList({"Libur", "Ani \u00b7 Sun, Mar 1 9:30 AM, Pinned"}));
    row("p2")->click();
    EXPECT_EQ(stack->top()->findChild<QLabel *>("postDetails")->text(), "Sun, Mar 1 9:30 AM");
    stack->pop();
    EXPECT_EQ(kuvra::shownTexts(row("p2")), QStringList({"Rapat", "Sun, Mar 1 9:30 AM"}));
}

TEST_F(Feed, AManagerOpensTheAdministrationWithTheSameBackend)
{
    far.answer("announcements.all", Json::array());
    far.answer("announcements.options", Json::object());
    openFeed(Json::array(), true);
    auto *action = window->findChild<QToolButton *>("administrationAction");
    ASSERT_NE(action, nullptr);
    action->click();
    ASSERT_EQ(stack->depth(), 1);
    auto *admin = qobject_cast<announcements::AnnouncementsAdminPage *>(stack->top());
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(admin->backend(), backend);
    EXPECT_TRUE(far.waitFor("announcements.options", 1));
}

TEST(PostedOn, WritesTheLocalDayAndTimeInEachLanguage)
{
    struct Case {
        const char *value;
        const char *indonesian;
        const char *english;
    };
    const Case cases[] = {
        {"2026-03-01T02:30:00.000Z", "Min, 1 Mar 09.30", "Sun, Mar 1 9:30 AM"},
        {"2026-03-02T16:59:00.000Z", "Sen, 2 Mar 23.59", "Mon, Mar 2 11:59 PM"},
        // The local day is the next one already.
        {"2026-12-31T17:05:00Z", "Jum, 1 Jan 00.05", "Fri, Jan 1 12:05 AM"},
        {"2026-08-17T10:00:00+07:00", "Sen, 17 Agu 10.00", "Mon, Aug 17 10:00 AM"},
        {"not a date", "", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        setAppLanguage(Language::indonesian);
        EXPECT_EQ(announcements::postedOn(Json(c.value)), c.indonesian) << c.value;
        setAppLanguage(Language::english);
        EXPECT_EQ(announcements::postedOn(Json(c.value)), c.english) << c.value;
    }
    EXPECT_EQ(announcements::postedOn(Json(nullptr)), "");
    EXPECT_EQ(announcements::postedOn(Json(1772420400000)), "");
    setAppLanguage(Language::indonesian);
}

} // namespace
} // namespace kuvra::testing

namespace kuvra::testing {
namespace {

TEST_F(Feed, ClosingThePageWhileAMarkAndALoadAreHeldIsHarmless)
{
    openFeed(Json::array({post("p1", "Libur")}));
    far.hold("announcements.read");
    row("p1")->click();
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("announcements.read") == 1; }));
    far.hold("announcements.feed");
    far.notify({"announcements"});
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("announcements.feed") == 1; }));
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    far.release("announcements.read", 0, CallAnswer::withError("forbidden", "No"));
    far.releaseWith("announcements.feed", 0, {{"posts", Json::array()}});
    QTest::qWait(50);
    EXPECT_TRUE(feed.isNull());
}

} // namespace
} // namespace kuvra::testing
