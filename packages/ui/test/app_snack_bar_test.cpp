/*
 * Shows snack bars on a 640 by 480 window and steps a manual clock to see when each one goes. Bars
 * for a window wait in one queue: a single bar is shown, the rest are pending, and each one's time
 * starts when it comes up. The other tests check where the bar sits, next to an open dialog too,
 * its colours, and that deleting a window drops its bar and queue.
 */
#include "ui/molecules/app_snack_bar.h"
#include "ui/molecules/overlay_clock.h"
#include "ui/organisms/app_modal.h"

#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include "support/manual_clock.h"

#include <QImage>
#include <QPointer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace kuvra {
namespace {

class SnackBars : public ::testing::TestWithParam<Brightness> {
protected:
    void SetUp() override
    {
        setOverlayClock(&clock);
        theme = GetParam() == Brightness::dark ? BrandThemeMaterialX::dark() : BrandThemeMaterialX::light();
        window.resize(640, 480);
        applyTheme(&window, theme);
        window.show();
    }
    // The overlay clock was set to the address of a member of this fixture, so it is taken back
    // before the fixture is destroyed.
    void TearDown() override { setOverlayClock(nullptr); }

    testing::ManualClock clock;
    AppTheme theme;
    QWidget window;
};

// A dialog whose buttons sit at the window's foot keeps them in sight: the bar goes above it, as
// high as the window allows.
TEST_P(SnackBars, ABarNeverCoversTheButtonsOfAnOpenDialog)
{
    auto *content = new QWidget;
    content->setMinimumHeight(420);
    auto shown = showAppModal(&window, content, 400);
    QWidget *panel = window.findChild<AppModalRoute *>()->panel();
    showAppSnackBar(&window, QStringLiteral("Saved"));
    const AppSnackBar *bar = currentAppSnackBar(&window);
    ASSERT_NE(bar, nullptr);
    // The lower half of the panel stands for the button area, since the dialog's content here is
    // an empty widget.
    const QRect buttons(panel->x(), panel->geometry().center().y(), panel->width(), panel->height() / 2);
    EXPECT_FALSE(bar->geometry().intersects(buttons));
    EXPECT_GE(bar->geometry().top(), 0);
    closeAppModal(content, QVariant());
}

TEST_P(SnackBars, QueuedInOrderEachForItsOwnTime)
{
    auto *panel = new QWidget(&window);
    // A child widget and its window share one queue, so panel and window are used interchangeably
    // below.
    showAppSnackBar(panel, QStringLiteral("forbidden"));
    showAppSnackBar(panel, QStringLiteral("Not connected to the head yet."), 1000ms);
    showAppSnackBar(&window, QStringLiteral("third"));
    ASSERT_NE(currentAppSnackBar(&window), nullptr);
    EXPECT_EQ(currentAppSnackBar(panel)->message(), QStringLiteral("forbidden"));
    EXPECT_EQ(pendingAppSnackBars(&window), 2);

    // The first bar has the default 4000 ms and the second 1000 ms, so they go at 4000 and 5000,
    // and the third at 9000.
    clock.advance(3999ms);
    EXPECT_EQ(currentAppSnackBar(&window)->message(), QStringLiteral("forbidden"));
    clock.advance(1ms);
    EXPECT_EQ(currentAppSnackBar(&window)->message(), QStringLiteral("Not connected to the head yet."));
    clock.advance(1000ms);
    EXPECT_EQ(currentAppSnackBar(&window)->message(), QStringLiteral("third"));
    EXPECT_EQ(pendingAppSnackBars(&window), 0);
    clock.advance(4000ms);
    EXPECT_EQ(currentAppSnackBar(&window), nullptr);
}

TEST_P(SnackBars, FloatsAtTheBottomInTheThemeColours)
{
    showAppSnackBar(&window, QStringLiteral("CallFailed(forbidden): Not allowed"));
    AppSnackBar *bar = currentAppSnackBar(&window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry().bottom() + 1, 480 - 10);
    EXPECT_EQ(bar->x(), 15);
    EXPECT_EQ(bar->width(), 640 - 30);
    const QImage image = bar->grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() / 2, 3), theme.tokens.foreground);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // rounded corner
}

TEST_P(SnackBars, AWindowThatGoesTakesItsQueue)
{
    auto *other = new QWidget;
    applyTheme(other, theme);
    showAppSnackBar(other, QStringLiteral("one"));
    showAppSnackBar(other, QStringLiteral("two"));
    QPointer<AppSnackBar> bar = currentAppSnackBar(other);
    delete other;
    EXPECT_TRUE(bar.isNull());
    // Longer than both bars' 4000 ms together, so a timer left behind would fire here; getting
    // past this line is the check.
    clock.advance(10s);
    SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(BothThemes, SnackBars, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &param) { return param.param == Brightness::dark ? "dark" : "light"; });

} // namespace
} // namespace kuvra
