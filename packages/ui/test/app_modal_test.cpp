/*
 * Opens modals with content of the test's own making and checks their place, the first focus and
 * the result. form() builds the content, showAppModal puts it in a panel on a route over the
 * window, and route() finds that route while it is open. The task is run after the modal has
 * closed. Its optional holds the value passed to closeAppModal, and is empty after a dismissal or
 * when the window is destroyed.
 */
#include "themed_host.h"

#include "ui/atoms/app_button.h"
#include "ui/organisms/app_modal.h"

#include "support/run_task.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace kuvra {
namespace {

class AppModals : public testing::ThemedHost {
protected:
    void SetUp() override
    {
        ThemedHost::SetUp();
        host->resize(800, 600);
        host->show();
        QApplication::setActiveWindow(host.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }

    // A field and a button that closes the modal with "done".
    QWidget *form(int height = 0)
    {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(24, 24, 24, 24);
        auto *field = new QLineEdit(content);
        field->setObjectName(QStringLiteral("field"));
        layout->addWidget(field);
        // Zero means no filler at all. Otherwise its fixed height sets how tall the content is,
        // and its name lets a test find it and change it later.
        if (height > 0) {
            auto *filler = new QWidget(content);
            filler->setObjectName(QStringLiteral("filler"));
            filler->setFixedHeight(height);
            layout->addWidget(filler);
        }
        auto *done = new AppButton(QStringLiteral("Done"));
        done->setObjectName(QStringLiteral("done"));
        // The button passes itself, a widget inside the modal, since the content is built before
        // any route exists.
        done->setOnPressed([done] { closeAppModal(done, QStringLiteral("done")); });
        layout->addWidget(done);
        return content;
    }

    // Looks up by type and returns the first match, so it is meant for one open modal at a time.
    // It gives null when there is none.
    AppModalRoute *route() const { return host->findChild<AppModalRoute *>(); }
};

TEST_P(AppModals, CompletesWithTheValueTheContentClosesWith)
{
    auto task = showAppModal(host.get(), form(), 440);
    ASSERT_NE(route(), nullptr);
    QWidget *panel = route()->panel();
    EXPECT_EQ(panel->width(), 440);
    EXPECT_EQ(panel->geometry().center().x(), host->rect().center().x());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "field") << "the first field takes the keyboard";
    // Column 12 is within the form's margin of 24, so only the panel's background is there.
    EXPECT_EQ(testing::grabOf(panel).pixelColor(12, panel->height() / 2), theme.components.dialog.background);

    QTest::mouseClick(route()->findChild<QWidget *>(QStringLiteral("done")), Qt::LeftButton);
    const auto value = testing::runTask(std::move(task));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toString(), QStringLiteral("done"));
}

TEST_P(AppModals, OnlyADismissibleModalGoesOnEscapeOrAClickOutside)
{
    for (const bool dismissible : {true, false}) {
        SCOPED_TRACE(dismissible);
        auto task = showAppModal(host.get(), form(), 440, dismissible);
        QPointer<AppModalRoute> shown = route();
        QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(5, 5));
        if (!dismissible) {
            // The click before this must have done nothing as well, or the route would no longer
            // be visible below.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            ASSERT_TRUE(shown);
            EXPECT_TRUE(shown->isVisible());
            // dismiss() closes even a modal that ignores the user, and lets the task of this pass
            // finish.
            shown->dismiss();
        }
        EXPECT_FALSE(testing::runTask(std::move(task)).has_value());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull());
    }
}

TEST_P(AppModals, TallContentScrollsInsideTheWindowAndGrowingContentIsPlacedAgain)
{
    auto task = showAppModal(host.get(), form(2000), 440);
    QWidget *panel = route()->panel();
    // The panel keeps 24 pixels above and below: x is 180 and the height 600 - 48 = 552, far less
    // than the content, which therefore has to scroll.
    EXPECT_EQ(panel->geometry(), QRect((800 - 440) / 2, 24, 440, 600 - 48));

    auto *filler = route()->findChild<QWidget *>(QStringLiteral("filler"));
    // Only the content changes here, and nothing tells the modal. It must notice by itself, shrink
    // the panel and centre it again.
    filler->setFixedHeight(20);
    QApplication::processEvents();
    EXPECT_LT(panel->height(), 200);
    EXPECT_NEAR(panel->geometry().center().y(), 300, 1);
    route()->dismiss();
    EXPECT_FALSE(testing::runTask(std::move(task)).has_value());
}

TEST_P(AppModals, AWindowThatGoesAnswersNothing)
{
    auto task = showAppModal(host.get(), form(), 440);
    // The window takes the open modal with it, and the task still has to finish, without a value.
    host.reset();
    EXPECT_FALSE(testing::runTask(std::move(task)).has_value());
}

KUVRA_BOTH_THEMES(AppModals);

} // namespace
} // namespace kuvra
