/*
 * Drives a PageStack through real Qt widgets: pages are pushed above a root, popped by the back
 * button or by code, and torn down with the stack. The tests reach the bar, title and back button
 * by object name, then check which title is visible and which page is on top after each step.
 * pushPage takes a widget that sits in a stack, whereas push is called on the stack itself.
 * Visibility checks need the stack shown first, because a child of a hidden window never counts as
 * visible.
 */
#include "core/i18n/language.h"
#include "core/routing/page_stack.h"

#include "sync/errors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kuvra {
namespace {

TEST(PageStack, PagesOpenAboveTheRootWithABackButtonAndTheirTitle)
{
    auto *root = new QLabel(QStringLiteral("list"));
    PageStack stack(root);
    stack.resize(400, 300);
    stack.show();
    auto *bar = stack.findChild<QWidget *>(QStringLiteral("pageBar"));
    auto *title = stack.findChild<QLabel *>(QStringLiteral("pageTitle"));
    auto *back = stack.findChild<QToolButton *>(QStringLiteral("pageBack"));
    ASSERT_TRUE(bar && title && back);
    EXPECT_FALSE(bar->isVisible());

    auto *inner = new QLabel(QStringLiteral("record"));
    inner->setWindowTitle(QStringLiteral("Loading"));
    pushPage(root, inner);
    EXPECT_EQ(stack.top(), inner);
    EXPECT_EQ(stack.depth(), 1);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(inner->isVisible());
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(title->text(), QStringLiteral("Loading"));
    inner->setWindowTitle(QStringLiteral("Price change"));
    EXPECT_EQ(title->text(), QStringLiteral("Price change"));

    auto *third = new QLabel(QStringLiteral("more"));
    pushPage(inner, third); // from inside a page
    EXPECT_EQ(stack.depth(), 2);

    // A QPointer turns null when its widget is deleted, so the test can ask about the page after
    // the pop without touching freed memory.
    QPointer<QWidget> popped = third;
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(stack.top(), inner);
    EXPECT_EQ(title->text(), QStringLiteral("Price change"));
    // No event loop runs in this test, so a page handed to deleteLater would stay alive; sending
    // the deferred deletes by hand lets it go before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popped.isNull());
    // The depth is 1 here: the first call removes inner and the second meets the root alone.
    stack.pop();
    stack.pop(); // the root stays
    EXPECT_EQ(stack.top(), root);
    EXPECT_FALSE(bar->isVisible());
}

// A page opened above the root is named once: by its own title row where it has one, which then
// takes the back button, else by the stack's bar. A title built once the page has loaded takes
// over from the bar then, and hands back to it when it goes.
TEST(PageStack, APageAboveTheRootShowsItsTitleOnce)
{
    auto *root = new QLabel(QStringLiteral("list"));
    PageStack stack(root);
    stack.resize(400, 300);
    stack.show();
    auto *bar = stack.findChild<QWidget *>(QStringLiteral("pageBar"));
    // Searches below the page alone, so the button of the same name in the stack's own bar is not
    // counted. Gives null when the page has no visible back button.
    const auto backIn = [](QWidget *page) {
        QToolButton *found = nullptr;
        for (auto *back : page->findChildren<QToolButton *>(QStringLiteral("pageBack")))
            found = back->isVisible() ? back : found;
        return found;
    };

    auto *titled = new QWidget;
    titled->setWindowTitle(QStringLiteral("Claims"));
    auto *row = new QHBoxLayout(titled);
    auto *own = new QLabel(QStringLiteral("Claims"), titled);
    // This title is there before the push and is recognised by its object name; the second half of
    // the test marks a label with markPageTitle after the push.
    own->setObjectName(QStringLiteral("pageTitle"));
    row->addWidget(own, 1);
    row->addWidget(new QLabel(QStringLiteral("action"), titled));
    pushPage(root, titled);
    EXPECT_TRUE(own->isVisible());
    EXPECT_FALSE(bar->isVisible());
    QToolButton *back = backIn(titled);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(row->indexOf(back), 0) << "the back button comes before the title";
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(stack.top(), root);

    auto *loading = new QWidget;
    loading->setWindowTitle(QStringLiteral("Catalog"));
    auto *column = new QVBoxLayout(loading);
    pushPage(root, loading);
    EXPECT_TRUE(bar->isVisible()) << "the bar stands in while the page has no title";
    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    auto *late = new QLabel(QStringLiteral("Catalog"));
    markPageTitle(late);
    headerRow->addWidget(late);
    column->addWidget(header);
    // A widget added to a parent that is already visible is not shown at once, so the header is
    // shown explicitly.
    header->show();
    EXPECT_FALSE(bar->isVisible());
    ASSERT_NE(backIn(loading), nullptr);
    // Only the header is hidden, not the label itself, so the stack has to notice a title that
    // vanishes with an ancestor.
    header->hide();
    EXPECT_TRUE(bar->isVisible()) << "a failed load hides the title: the bar comes back";
}

// A root whose going tells whether the page opened above it was still there.
class RecordingRoot final : public QLabel {
public:
    // The root's destructor writes through aboveOutlivedRoot, so that pointer must be set before
    // the root can go.
    QPointer<QWidget> above;
    bool *aboveOutlivedRoot = nullptr;
    ~RecordingRoot() override { *aboveOutlivedRoot = !above.isNull(); }
};

TEST(PageStack, PagesAboveTheRootGoBeforeTheRoot)
{
    // Starts as true, so the test also fails if the root is never destroyed. It lives outside the
    // block because it is read after the stack has gone.
    bool aboveOutlivedRoot = true;
    {
        auto *root = new RecordingRoot;
        root->aboveOutlivedRoot = &aboveOutlivedRoot;
        PageStack stack(root);
        stack.show();
        auto *page = new QLabel(QStringLiteral("record"));
        stack.push(page);
        stack.push(new QLabel(QStringLiteral("detail")));
        root->above = page;
    }
    EXPECT_FALSE(aboveOutlivedRoot);
}

TEST(PageStack, PushingOutsideAStackFailsAndDropsThePage)
{
    // No deferred deletes are sent here: the page must already be gone when the exception arrives.
    QWidget lonely;
    QPointer<QWidget> page = new QLabel;
    EXPECT_THROW(pushPage(&lonely, page), StateError);
    EXPECT_TRUE(page.isNull());
}

TEST(PageStack, BackButtonIsNamedInBothLanguages)
{
    for (const auto &[language, name] :
        {std::pair{Language::indonesian, "Kembali"}, {Language::english, "Back"}}) {
        // The language is set before the stack is built, since the name is read straight after
        // construction.
        setAppLanguage(language);
        PageStack stack(new QWidget);
        EXPECT_EQ(stack.findChild<QToolButton *>(QStringLiteral("pageBack"))->accessibleName(), name);
    }
    // The language is shared by the whole process, so it is put back for the tests that follow.
    setAppLanguage(Language::indonesian);
}

} // namespace
} // namespace kuvra
