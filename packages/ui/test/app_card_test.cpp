/*
 * Checks the outlined card and the empty state by the places of their children, the pixels they
 * paint and the taps they pass on. Leaving out the callback changes the widget itself: the card
 * then takes no focus, and the empty state has no button. Vertical distances in the empty state
 * are measured from the bottom of the child above, so they hold however high the text turns out.
 */
#include "themed_host.h"

#include "ui/atoms/app_button.h"
#include "ui/organisms/app_card.h"
#include "ui/organisms/app_empty_state.h"

#include "theme/material/app_fonts.h"

#include <QLabel>
#include <QTest>

namespace kuvra {
namespace {

class Cards : public testing::ThemedHost {};

TEST_P(Cards, CardIsOutlinedSurfaceAroundItsPaddedChild)
{
    int taps = 0;
    auto *label = new QLabel(QStringLiteral("Shift 3"));
    auto *card = new AppCard(label, [&taps] { ++taps; });
    card->resize(200, 80);
    showInHost(card);
    // Padding of 10 on each side: 200 - 20 = 180 wide and 80 - 20 = 60 high.
    EXPECT_EQ(label->geometry(), QRect(10, 10, 180, 60));
    const QImage image = testing::grabOf(card);
    EXPECT_EQ(image.pixelColor(100, 0), theme.scheme.outline);
    EXPECT_EQ(image.pixelColor(100, 3), theme.scheme.surface);
    EXPECT_NE(image.pixelColor(0, 0), theme.scheme.outline); // corners 16

    QTest::mouseClick(label, Qt::LeftButton); // a click on the child is a click on the card
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card, Qt::Key_Return);
    QTest::keyClick(card, Qt::Key_Space);
    EXPECT_EQ(taps, 3);

    // The fill is given as a function of the theme, so the card asks for the colour that belongs
    // to the theme in use. The empty braces stand for no tap callback.
    auto *tinted = new AppCard(new QLabel(QStringLiteral("Paid")), {}, [](const AppTheme &t) { return t.colors.successTint(); });
    tinted->resize(200, 80);
    showInHost(tinted);
    EXPECT_EQ(testing::grabOf(tinted).pixelColor(100, 3), theme.colors.successTint());
    EXPECT_EQ(tinted->focusPolicy(), Qt::NoFocus);
}

TEST_P(Cards, EmptyStateWithAndWithoutAction)
{
    int actions = 0;
    auto *bare = new AppEmptyState(icons::info, QStringLiteral("No sales yet"), QStringLiteral("Sales appear here."));
    auto *withAction = new AppEmptyState(icons::info, QStringLiteral("No products"),
                                         QStringLiteral("Add a product to start selling."), QStringLiteral("Add product"),
                                         [&actions] { ++actions; });
    showInHost(bare, 400);
    showInHost(withAction, 400);
    EXPECT_EQ(bare->actionButton(), nullptr);

    auto *circle = withAction->findChild<QWidget *>(QStringLiteral("icon"));
    auto *title = withAction->findChild<QWidget *>(QStringLiteral("title"));
    auto *message = withAction->findChild<QWidget *>(QStringLiteral("message"));
    AppButton *action = withAction->actionButton();
    ASSERT_TRUE(circle && title && message && action);
    // Centred in the width of 400, so the circle starts at x 172. Its last row is 28 + 56 - 1 =
    // 83, which puts the title at 83 + 1 + 10 = 94.
    EXPECT_EQ(circle->geometry(), QRect((400 - 56) / 2, 28, 56, 56));
    EXPECT_EQ(title->y(), circle->geometry().bottom() + 1 + 10);
    EXPECT_EQ(message->y(), title->geometry().bottom() + 1 + 4);
    // The message is capped at 280 although the widget is 400 wide.
    EXPECT_LE(message->width(), 280);
    EXPECT_EQ(action->y(), message->geometry().bottom() + 1 + 14);
    EXPECT_EQ(withAction->height(), action->geometry().bottom() + 1 + 28);
    EXPECT_EQ(action->variant(), AppButtonVariant::tint);
    EXPECT_EQ(action->buttonSize(), AppButtonSize::small);

    const QImage image = testing::grabOf(withAction);
    EXPECT_EQ(image.pixelColor(200, 0), theme.scheme.outline);
    EXPECT_EQ(image.pixelColor(10, 10), theme.scheme.surfaceContainerLowest);
    // Four pixels below the top of the circle and still above the icon, so only the tint is there.
    EXPECT_EQ(image.pixelColor(200, 28 + 4), theme.colors.primaryTint());
    // The strokes of the icon are thin and smoothed, so the closest pixel in its square is
    // compared, with some tolerance.
    EXPECT_LE(testing::nearestTo(image, QRect(200 - 12, 28 + 16, 24, 24), theme.scheme.primary), 30);

    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(actions, 1);
}

KUVRA_BOTH_THEMES(Cards);

} // namespace
} // namespace kuvra
