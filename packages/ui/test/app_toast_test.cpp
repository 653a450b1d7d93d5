/*
 * Checks the single toast card that is current at a time: how long it stays, which widget owns it,
 * where it rests and how it is painted. Two kinds of time are at work: the manual clock ends a
 * toast, while its slide in goes on without that clock, so the tests advance the clock for the
 * first and wait on entrance() for the second. The card belongs to the window, outlives the page
 * it was shown from, and goes when the window goes.
 */
#include "ui/molecules/app_toast.h"
#include "ui/molecules/overlay_clock.h"

#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include "support/manual_clock.h"
#include "support/run_task.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace kuvra {
namespace {

class Toasts : public ::testing::Test {
protected:
    void SetUp() override
    {
        setOverlayClock(&clock);
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        applyTheme(window.get(), BrandThemeMaterialX::light());
        window->show();
    }
    // The order matters: the window goes first and takes its toast along, then an hour's advance
    // runs off timers still waiting on the clock, and only then is the clock taken away.
    void TearDown() override
    {
        window.reset();
        clock.advance(1h);
        setOverlayClock(nullptr);
    }

    testing::ManualClock clock;
    std::unique_ptr<QWidget> window;
};

TEST_F(Toasts, ANewToastReplacesTheOldOneAtOnceAndKeepsItsFullTime)
{
    showAppToast(window.get(), QStringLiteral("Saved"), AppAlertTone::success);
    QPointer<AppToastCard> first = currentAppToast();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), window.get());

    clock.advance(2000ms);
    showAppToast(window.get(), QStringLiteral("Printer offline"), AppAlertTone::warning);
    // The old card is gone when the call returns, with no turn of the event loop in between.
    EXPECT_TRUE(first.isNull());
    QPointer<AppToastCard> second = currentAppToast();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->message(), QStringLiteral("Printer offline"));

    // The second toast came at 2000 and lasts 4000 ms. This step reaches 4500, past the first
    // one's end at 4000, the next 5999, and the last millisecond 6000.
    clock.advance(2500ms); // past the first toast's own end
    EXPECT_FALSE(second.isNull());
    clock.advance(1499ms);
    EXPECT_FALSE(second.isNull());
    clock.advance(1ms);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(currentAppToast(), nullptr);
}

TEST_F(Toasts, CartToastsGoAfter1400Milliseconds)
{
    showAppToast(window.get(), QStringLiteral("Added to cart"), AppAlertTone::info, 1400ms);
    QPointer<AppToastCard> toast = currentAppToast();
    clock.advance(1399ms);
    EXPECT_FALSE(toast.isNull());
    clock.advance(1ms);
    EXPECT_TRUE(toast.isNull());
}

TEST_F(Toasts, OutlivesTheScreenThatShowedIt)
{
    auto *page = new QWidget(window.get());
    showAppToast(page, QStringLiteral("Shift closed"), AppAlertTone::success);
    delete page;
    EXPECT_NE(currentAppToast(), nullptr);
}

TEST_F(Toasts, AWindowDestroyedMidEntranceLeavesNothingBehind)
{
    showAppToast(window.get(), QStringLiteral("Checkout failed"), AppAlertTone::danger);
    QPointer<AppToastCard> toast = currentAppToast();
    QApplication::processEvents();
    // Makes sure the slide is still unfinished, so the window is destroyed in the middle of it.
    ASSERT_LT(toast->entrance(), 1.0);
    window.reset();
    EXPECT_TRUE(toast.isNull());
    EXPECT_EQ(currentAppToast(), nullptr);
    clock.advance(5s); // the orphaned timer fires into nothing
    QApplication::processEvents();

    QWidget other;
    other.resize(400, 300);
    showAppToast(&other, QStringLiteral("Again"), AppAlertTone::info);
    EXPECT_EQ(currentAppToast()->parentWidget(), &other);
}

TEST_F(Toasts, RestsAboveTheBottomCentredAfterSlidingIn)
{
    showAppToast(window.get(), QStringLiteral("Saved"), AppAlertTone::success);
    AppToastCard *toast = currentAppToast();
    const QRect start = toast->geometry();
    ASSERT_TRUE(testing::spinUntil([&] { return toast->entrance() == 1.0; }));
    const QRect rest = toast->geometry();
    // bottom() is the last row inside the rectangle, so + 1 gives the edge: 576, 24 pixels above
    // the window's foot.
    EXPECT_EQ(rest.bottom() + 1, 600 - 24);
    EXPECT_NEAR(rest.center().x(), 400, 1);
    EXPECT_GT(start.top(), rest.top());
    EXPECT_NEAR(start.top() - rest.top(), 0.3 * rest.height(), 1);

    // The card follows a resize at once; its bottom edge is now at 476.
    window->resize(600, 500);
    EXPECT_EQ(toast->geometry().bottom() + 1, 500 - 24);
}

TEST_F(Toasts, ALongMessageWrapsInsideTheBand)
{
    showAppToast(window.get(), QStringLiteral("Short"), AppAlertTone::info);
    const int oneLine = currentAppToast()->height();
    showAppToast(window.get(), QString(QStringLiteral("The card reader did not answer. ")).repeated(12), AppAlertTone::danger);
    AppToastCard *toast = currentAppToast();
    ASSERT_TRUE(testing::spinUntil([&] { return toast->entrance() == 1.0; }));
    EXPECT_EQ(toast->width(), 800 - 32);
    EXPECT_EQ(toast->x(), 16);
    EXPECT_GT(toast->height(), 2 * oneLine - 24);
}

class ToastColours : public ::testing::TestWithParam<Brightness> {};

TEST_P(ToastColours, CardOnTheInverseSurfaceWithFixedIconColours)
{
    const AppTheme theme = GetParam() == Brightness::dark ? BrandThemeMaterialX::dark() : BrandThemeMaterialX::light();
    QWidget host;
    applyTheme(&host, theme);
    for (AppAlertTone tone : {AppAlertTone::success, AppAlertTone::danger, AppAlertTone::warning, AppAlertTone::info}) {
        AppToastCard card(QStringLiteral("Saved"), tone, &host);
        // Built directly, not through showAppToast, so the test has to give the card its size
        // before grabbing it.
        card.resize(card.sizeHint());
        const QImage image = card.grab().toImage();
        EXPECT_EQ(image.pixelColor(image.width() - 6, 4), theme.tokens.foreground);
        // The glyph's strokes are in the tone's colour; the check mark's thin strokes never
        // cover a whole pixel, so allow a little anti-aliasing.
        const QColor want = AppToastCard::iconColor(tone);
        // The largest distance three channels can have, 765, to start the search for the minimum.
        // A pixel 8 off in each of red, green and blue scores 24 and just passes.
        int nearest = 3 * 255;
        for (int x = 14; x < 31; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor got = image.pixelColor(x, y);
                nearest = std::min(nearest, std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                                                std::abs(got.blue() - want.blue()));
            }
        }
        EXPECT_LE(nearest, 24) << int(tone);
    }
    // The same four values are expected in both themes, unlike the card's background. QColor takes
    // a bare RGB number as opaque.
    EXPECT_EQ(AppToastCard::iconColor(AppAlertTone::success), QColor(0x4CBF8B));
    EXPECT_EQ(AppToastCard::iconColor(AppAlertTone::danger), QColor(0xFF8A85));
    EXPECT_EQ(AppToastCard::iconColor(AppAlertTone::warning), QColor(0xE0A93A));
    EXPECT_EQ(AppToastCard::iconColor(AppAlertTone::info), QColor(0x6BA5F5));
}

INSTANTIATE_TEST_SUITE_P(BothThemes, ToastColours, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &param) { return param.param == Brightness::dark ? "dark" : "light"; });

} // namespace
} // namespace kuvra
