#include "announcement_screens.h"

#include "announcements/labels.h"
#include "announcements/post_form.h"
#include "announcements/post_row.h"

#include "ui/atoms/app_button.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

namespace kuvra::testing {
namespace {

using announcements::AnnouncementsAdminPage;
using announcements::PostRow;

Json options()
{
    return {{"branches", {{{"key", "b1"}, {"label", "Jakarta"}}, {{"key", "b2"}, {"label", "Bandung"}}}},
            {"roles", {{{"key", "admin"}}, {{"key", "manager@b1"}}}}};
}

Json everyone() { return Json::array({{{"kind", "all"}, {"key", nullptr}}}); }

Json adminPost(const char *id, const char *status, Json extra = Json::object())
{
    Json value = post(id, id, {{"status", status}, {"audiences", everyone()}, {"readCount", 3}, {"audienceSize", 10}});
    for (auto &[key, field] : extra.items())
        value[key] = field;
    return value;
}

class Administration : public AnnouncementScreens {
protected:
    AnnouncementsAdminPage *openAdmin(Json posts, Json opts = options())
    {
        far.answer("announcements.all", std::move(posts));
        far.answer("announcements.options", std::move(opts));
        page = new AnnouncementsAdminPage;
        start(page);
        EXPECT_TRUE(spinUntil([&] { return writeButton() != nullptr; }));
        return page;
    }

    AppButton *writeButton() const
    {
        for (AppButton *button : page->findChildren<AppButton *>("writeButton"))
            if (button->isVisible())
                return button;
        return nullptr;
    }
    PostRow *row(const char *id) const
    {
        for (PostRow *candidate : page->findChildren<PostRow *>("postRow"))
            if (candidate->isVisible() && candidate->property("postId").toString() == id)
                return candidate;
        return nullptr;
    }
    QStringList menuOf(const char *id) const
    {
        QStringList labels;
        if (auto *button = row(id)->findChild<QToolButton *>("postMenu"))
            for (QAction *action : button->menu()->actions())
                labels.append(action->text() + "=" + action->data().toString());
        return labels;
    }
    void choose(const char *id, const char *value)
    {
        for (QAction *action : row(id)->findChild<QToolButton *>("postMenu")->menu()->actions())
            if (action->data().toString() == value)
                action->trigger();
    }

    QPointer<AnnouncementsAdminPage> page;
};

TEST(AudienceLabels, NameEveryoneBranchesAndRolesInBothLanguages)
{
    const announcements::BranchLabels branches = announcements::branchLabels(options());
    struct Case {
        Json kind, key;
        const char *indonesian, *english;
    };
    const Case cases[] = {
        {"all", nullptr, "Semua orang", "Everyone"},
        {"branch", "b1", "Cabang Jakarta", "Jakarta branch"},
        {"branch", "b9", "Cabang b9", "b9 branch"},
        {"role", "admin", "Admin", "Admin"},
        {"role", "manager@b2", "Manajer Bandung", "Manager of Bandung"},
        {"role", "manager@b9", "Manajer b9", "Manager of b9"},
        {"role", "owner", "owner", "owner"},
        {"branch", 7, "Semua orang", "Everyone"},
        {"team", "x", "Semua orang", "Everyone"},
    };
    inBothLanguages([&](Language language) {
        for (const Case &c : cases)
            EXPECT_EQ(announcements::audienceLabel(c.kind, c.key, branches),
                      language == Language::english ? c.english : c.indonesian)
                << c.kind.dump() << " " << c.key.dump();
    });
    EXPECT_TRUE(announcements::branchLabels(Json::object()).isEmpty());
    EXPECT_TRUE(announcements::branchLabels(Json{{"branches", nullptr}, {"roles", nullptr}}).isEmpty());
}

TEST_F(Administration, RowsShowAudiencesTheirStateAndTheMenuOfTheirStatus)
{
    setAppLanguage(Language::english);
    openAdmin(Json::array({
        adminPost("draft", "draft", {{"audiences", {{{"kind", "branch"}, {"key", "b1"}}, {{"kind", "branch"}, {"key", "b7"}}}}}),
        adminPost("live", "published", {{"expiresAt", "2026-03-02T03:00:01Z"}}),
        adminPost("ended", "published", {{"pinned", true}, {"expiresAt", "2026-03-02T02:59:59Z"}}),
        adminPost("old", "archived"),
        adminPost("odd", "held"),
    }));
    EXPECT_EQ(row("draft")->subtitleLabel()->text(), "Jakarta branch \u00b7 b7 branch \u00b7 Draft");
    EXPECT_EQ(row("live")->subtitleLabel()->text(), "Everyone \u00b7 Read by 3 of 10 \u00b7 Sun, Mar 1 9:30 AM");
    EXPECT_EQ(row("ended")->subtitleLabel()->text(), "Everyone \u00b7 Ended \u00b7 Sun, Mar 1 9:30 AM");
    EXPECT_EQ(row("old")->subtitleLabel()->text(), "Everyone \u00b7 Archived \u00b7 Sun, Mar 1 9:30 AM");
    EXPECT_EQ(row("draft")->leading()->icon(), announcements::glyphs::editNote);
    EXPECT_EQ(row("ended")->leading()->icon(), announcements::glyphs::pushPin);
    EXPECT_EQ(row("old")->leading()->icon(), announcements::glyphs::archive);
    EXPECT_EQ(row("live")->leading()->icon(), announcements::glyphs::megaphone);

    EXPECT_EQ(menuOf("draft"), (QStringList{"Publish=publish", "Delete=remove"}));
    EXPECT_EQ(menuOf("live"), (QStringList{"Pin=pin", "Archive=archive"}));
    EXPECT_EQ(menuOf("ended"), (QStringList{"Unpin=pin", "Archive=archive"}));
    EXPECT_EQ(menuOf("old"), QStringList());
    EXPECT_EQ(menuOf("odd"), QStringList());

    // An hour later the live post has ended too.
    clock->advance(std::chrono::hours(1));
    page->refresh();
    ASSERT_TRUE(spinUntil([&] { return row("live") != nullptr; }));
    EXPECT_EQ(row("live")->subtitleLabel()->text(), "Everyone \u00b7 Ended \u00b7 Sun, Mar 1 9:30 AM");
}

TEST_F(Administration, EachMenuValueSendsItsCommand)
{
    openAdmin(Json::array({adminPost("d", "draft"), adminPost("up", "published"),
                           adminPost("pinned", "published", {{"pinned", true}})}));
    struct Case {
        const char *id, *value, *command;
        Json arguments;
    };
    const Case cases[] = {
        {"d", "publish", "announcements.publish", {{"id", "d"}}},
        {"d", "remove", "announcements.remove", {{"id", "d"}}},
        {"up", "pin", "announcements.pin", {{"id", "up"}, {"pinned", true}}},
        {"pinned", "pin", "announcements.pin", {{"id", "pinned"}, {"pinned", false}}},
        {"up", "archive", "announcements.archive", {{"id", "up"}}},
    };
    for (const Case &c : cases) {
        const std::size_t before = far.received(c.command).size();
        choose(c.id, c.value);
        ASSERT_TRUE(far.waitFor(c.command, before + 1)) << c.command;
        const ReceivedCall sent = far.received(c.command).back();
        EXPECT_EQ(sent.arguments, c.arguments) << c.command;
        EXPECT_TRUE(sent.signatureValid);
    }

    far.refuse("announcements.archive", "forbidden", "Only the owner may archive");
    choose("up", "archive");
    EXPECT_TRUE(spinUntil([&] { return snackBar() == "Only the owner may archive"; }));
}

TEST_F(Administration, RefreshShowsTheSpinnerUntilTheNewListAndWriteIsPartOfTheContent)
{
    openAdmin(Json::array({adminPost("a", "published")}));
    far.hold("announcements.all");
    page->findChild<QToolButton *>("refreshAction")->click();
    EXPECT_EQ(page->reloads(), 1);
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("announcements.all") >= 1; }));
    QTest::qWait(20);
    auto *progress = page->findChild<QProgressBar *>("watchedProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(writeButton(), nullptr);
    EXPECT_EQ(row("a"), nullptr);
    far.stopHolding("announcements.all");
    while (far.heldCount("announcements.all") > 0)
        far.releaseWith("announcements.all", 0, Json::array({adminPost("b", "draft")}));
    EXPECT_TRUE(spinUntil([&] { return row("b") != nullptr && writeButton() != nullptr; }));
}

// The write button stands 16 pixels in from the page's corner, with or without posts.
TEST_F(Administration, TheWriteButtonKeepsThePageMargin)
{
    for (const Json &posts : {Json::array(), Json::array({adminPost("a", "published")})}) {
        openAdmin(posts);
        AppButton *write = writeButton();
        const QRect at(write->mapTo(page, QPoint(0, 0)), write->size());
        EXPECT_EQ(page->width() - 1 - at.right(), 16) << posts.dump();
        EXPECT_EQ(page->height() - 1 - at.bottom(), 16) << posts.dump();
        TearDown();
    }
}

TEST_F(Administration, ShapesTheFormCannotReadShowTheErrorPanel)
{
    const Json bad[][2] = {
        {Json::object(), options()},
        {Json::array({1}), options()},
        {Json::array({{{"status", "draft"}, {"audiences", everyone()}}}), options()},
        {Json::array({adminPost("x", "draft", {{"audiences", {1}}})}), options()},
        {Json::array({adminPost("x", "draft", {{"audiences", nullptr}})}), options()},
        {Json::array(), Json::array()},
        {Json::array(), Json{{"branches", {{{"key", 4}}}}}},
        {Json::array(), Json{{"roles", {{{"label", "x"}}}}}},
    };
    for (const auto &answers : bad) {
        window.reset();
        far.answer("announcements.all", answers[0]);
        far.answer("announcements.options", answers[1]);
        page = new AnnouncementsAdminPage;
        start(page);
        EXPECT_TRUE(spinUntil([&] { return page->findChild<QWidget *>("watchedFailure") != nullptr; }))
            << answers[0].dump() << " " << answers[1].dump();
    }
}

TEST_F(Administration, ReceiptsShowWhoReadAndWhoNot)
{
    setAppLanguage(Language::english);
    openAdmin(Json::array({adminPost("p", "published")}));
    far.answer("announcements.receipts",
               Json::array({{{"name", "Ani"}, {"personId", "p-ani"}, {"readAt", "2026-03-01T03:00:00Z"}},
                            {{"name", nullptr}, {"personId", "p-budi"}, {"readAt", nullptr}}}));
    row("p")->click();
    ASSERT_EQ(stack->depth(), 1);
    QWidget *receipts = stack->top();
    EXPECT_EQ(receipts->windowTitle(), "p");
    ASSERT_TRUE(spinUntil([&] { return receipts->findChildren<PostRow *>("receiptRow").size() == 2; }));
    const auto rows = receipts->findChildren<PostRow *>("receiptRow");
    EXPECT_EQ(rows[0]->titleLabel()->text(), "Ani");
    EXPECT_EQ(rows[0]->subtitleLabel()->text(), "Sun, Mar 1 10:00 AM");
    EXPECT_EQ(rows[0]->leading()->icon(), announcements::glyphs::doubleTick);
    EXPECT_EQ(rows[1]->titleLabel()->text(), "p-budi");
    EXPECT_EQ(rows[1]->subtitleLabel()->text(), "Not read yet");
    EXPECT_EQ(receipts->findChild<PostRow *>("receiptsTop")->subtitleLabel()->text(), "Who needs to read it");
    EXPECT_EQ(far.received("announcements.receipts").back().arguments, (Json{{"id", "p"}}));

    stack->pop();
    for (const Json &answer : {Json("no"), Json::array({1})}) {
        far.answer("announcements.receipts", answer);
        row("p")->click();
        ASSERT_TRUE(spinUntil([&] { return stack->top()->findChild<QLabel *>("receiptsFailure") != nullptr; }));
        EXPECT_EQ(stack->top()->findChild<QLabel *>("receiptsFailure")->text(), "Can't reach the head.");
        stack->pop();
    }
}

TEST_F(Administration, ADraftOpensTheFormAndWriteOpensAnEmptyOne)
{
    setAppLanguage(Language::english);
    openAdmin(Json::array({adminPost("d", "draft")}));
    row("d")->click();
    auto *form = window->findChild<announcements::PostForm *>("postForm");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Edit draft");
    form->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    writeButton()->click();
    form = window->findChild<announcements::PostForm *>("postForm");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Write");
}

TEST_F(Administration, ClosingThePageWhileItsLoadOrACommandIsHeldIsHarmless)
{
    openAdmin(Json::array({adminPost("d", "draft")}));
    far.hold("announcements.publish");
    choose("d", "publish");
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("announcements.publish") == 1; }));
    far.hold("announcements.all");
    page->refresh();
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("announcements.all") >= 1; }));
    far.hold("announcements.receipts");
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    far.release("announcements.publish", 0, CallAnswer::withError("forbidden", "No"));
    while (far.heldCount("announcements.all") > 0)
        far.releaseWith("announcements.all", 0, Json::array());
    QTest::qWait(50);
    EXPECT_TRUE(page.isNull());
}

} // namespace
} // namespace kuvra::testing
