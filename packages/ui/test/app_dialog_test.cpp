/*
 * Drives the confirm dialog over a window of fixed size and checks that its task yields one bool
 * however the dialog is closed. ask() opens the dialog and hands back the task, and route() and
 * dialog() find the covering widget and the panel by object name while they exist. The tests close
 * the dialog first and run the task afterwards, so the answer has to outlive the closing.
 * Confirming gives true, and the other ways out, even the loss of the window, give false.
 */
#include "themed_host.h"

#include "ui/atoms/app_button.h"
#include "ui/organisms/app_dialog.h"

#include "support/run_task.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <functional>

namespace kuvra {
namespace {

using testing::grabOf;

class AppDialogs : public testing::ThemedHost {
protected:
    void SetUp() override
    {
        ThemedHost::SetUp();
        // The layout test counts on this size: the dialog's middle is expected at y 300.
        host->resize(800, 600);
        host->show();
        QApplication::setActiveWindow(host.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }

    QCoro::Task<bool> ask()
    {
        // The dialog must be up as soon as this returns, because callers look it up before they
        // run the task.
        return showAppDialog(host.get(), QStringLiteral("Close the shift?"),
                             QStringLiteral("The drawer count is saved with the shift."), QStringLiteral("Close shift"),
                             QStringLiteral("Keep open"));
    }

public:

    // Public because the lambdas in the table of closing ways reach it through an AppDialogs
    // pointer. A test body is a class derived from the fixture, and C++ does not let it use
    // protected members through a pointer to the base.
    QWidget *route() const { return host->findChild<QWidget *>(QStringLiteral("appDialogRoute")); }
    AppDialog *dialog() const { return host->findChild<AppDialog *>(QStringLiteral("appDialog")); }
};

TEST_P(AppDialogs, AnswersOnceForEachWayOfClosing)
{
    struct Way {
        const char *name;
        std::function<void(AppDialogs *)> close;
        bool answer;
    };
    const Way ways[] = {
        {"confirm", [](AppDialogs *t) { QTest::mouseClick(t->dialog()->confirmButton(), Qt::LeftButton); }, true},
        {"cancel", [](AppDialogs *t) { QTest::mouseClick(t->dialog()->cancelButton(), Qt::LeftButton); }, false},
        {"escape", [](AppDialogs *) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, false},
        {"outside", [](AppDialogs *t) { QTest::mouseClick(t->route(), Qt::LeftButton, {}, QPoint(5, 5)); }, false},
        {"confirm by keyboard", [](AppDialogs *) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, true},
    };
    for (const Way &way : ways) {
        auto task = ask();
        // A QPointer turns null when its widget is destroyed, which lets the end of the pass tell
        // a deleted route from a hidden one.
        QPointer<QWidget> shown = route();
        ASSERT_TRUE(shown) << way.name;
        way.close(this);
        // Whatever else arrives before the answer is read changes nothing.
        if (dialog() && dialog()->isVisible()) {
            // Both buttons are clicked, so one of them always contradicts the answer already
            // given. The first answer has to stand.
            QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton);
            QTest::mouseClick(dialog()->confirmButton(), Qt::LeftButton);
        }
        EXPECT_EQ(testing::runTask(std::move(task)), way.answer) << way.name;
        // Widgets released with deleteLater() go only when this event is delivered. Flushing it
        // here also keeps the next pass from finding the old route by name.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull()) << way.name;
    }
}

TEST_P(AppDialogs, AClickOnTheDialogItselfKeepsItOpen)
{
    auto task = ask();
    // The point is in the dialog's own coordinates, up by the title and away from the buttons. Qt
    // passes a mouse press that a widget ignores on to its parent, so without care the route would
    // take it for a click outside.
    QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_NE(route(), nullptr);
    EXPECT_TRUE(route()->isVisible());
    QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(testing::runTask(std::move(task)));
}

TEST_P(AppDialogs, TabStaysOnTheDialogsButtons)
{
    auto task = ask();
    AppDialog *d = dialog();
    // The two buttons form a closed ring: Tab from the second returns to the first, and Backtab
    // from the first goes to the second.
    EXPECT_EQ(QApplication::focusWidget(), d->confirmButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d->cancelButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d->confirmButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), d->cancelButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(testing::runTask(std::move(task)));
}

TEST_P(AppDialogs, LayoutAndColours)
{
    auto task = ask();
    AppDialog *d = dialog();
    EXPECT_EQ(d->width(), 400);
    EXPECT_EQ(d->geometry().center().x(), route()->geometry().center().x());
    // Halving an odd height loses half a pixel, hence the tolerance of 1.
    EXPECT_NEAR(d->y() + d->height() / 2, 300, 1);
    EXPECT_EQ(route()->geometry(), host->rect());

    AppButton *cancel = d->cancelButton();
    AppButton *confirm = d->confirmButton();
    EXPECT_EQ(cancel->variant(), AppButtonVariant::secondary);
    EXPECT_EQ(confirm->variant(), AppButtonVariant::primary);
    EXPECT_EQ(cancel->buttonSize(), AppButtonSize::medium);
    // right() is the last column inside: with a width of 400 and padding of 24 that is 375.
    EXPECT_EQ(confirm->geometry().right(), d->width() - 24 - 1);
    EXPECT_EQ(confirm->geometry().bottom(), d->height() - 24 - 1);
    EXPECT_EQ(confirm->x() - cancel->geometry().right() - 1, 10);
    auto *title = d->findChild<QWidget *>(QStringLiteral("title"));
    auto *message = d->findChild<QWidget *>(QStringLiteral("message"));
    EXPECT_EQ(title->pos(), QPoint(24, 24));
    EXPECT_EQ(message->y(), title->geometry().bottom() + 1 + 10);
    EXPECT_EQ(cancel->y(), message->geometry().bottom() + 1 + 20);
    // A line is 21 pixels high, so any whole number of lines leaves no remainder and the check
    // does not depend on where the text wraps.
    EXPECT_EQ(message->height() % qRound(14 * 1.5), 0); // lines 1.5 times the font size

    const QImage panel = grabOf(d);
    EXPECT_EQ(panel.pixelColor(12, d->height() / 2), theme.components.dialog.background);
    EXPECT_EQ(theme.components.dialog.background, theme.tokens.popover);
    const QImage scrim = grabOf(route());
    // The corner lies outside the dialog, where the page shows through the scrim, so the expected
    // colour is a blend of the two.
    EXPECT_EQ(scrim.pixelColor(5, 5), testing::blendOverForTest(theme.scheme.scrim, theme.tokens.background));

    // Narrow windows keep 32 pixels either side.
    host->resize(300, 600);
    // 300 - 64 = 236 replaces the usual 400. No events are processed in between, so the open
    // dialog has to follow the window's resize at once.
    EXPECT_EQ(d->width(), 300 - 64);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(testing::runTask(std::move(task)));
}

TEST_P(AppDialogs, AWindowThatGoesAnswersFalse)
{
    auto task = ask();
    // Destroys the window with the dialog still open. The task must then end with false and not
    // wait for an answer that can no longer come.
    host.reset();
    EXPECT_FALSE(testing::runTask(std::move(task)));
}

KUVRA_BOTH_THEMES(AppDialogs);

} // namespace
} // namespace kuvra
