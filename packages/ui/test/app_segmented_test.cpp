/*
 * Checks a two-segment control by its geometry, by pixels of a grabbed image and by simulated
 * clicks and keys. The callback given at construction appends each tapped index to a list, so the
 * tests can tell a reported tap from a changed selection. The control leaves its selection alone
 * on a tap, and setSelected then moves the pill over time.
 */
#include "themed_host.h"

#include "ui/atoms/tap_target.h"
#include "ui/molecules/app_segmented.h"

#include "support/run_task.h"

#include <QApplication>
#include <QTest>

namespace kuvra {
namespace {

class AppSegments : public testing::ThemedHost {};

TEST_P(AppSegments, TrackAndRaisedSelectedSegment)
{
    QList<int> reported;
    auto *control = new AppSegmented({QStringLiteral("%"), QStringLiteral("Rp")}, 1, [&](int i) { reported.append(i); });
    showInHost(control, 200);
    // 13.0 * 20 / 14 is 18.57, so the sum is 40.57 and the control is 41 pixels high. Less 3
    // pixels of padding on each side, the 200 pixel width gives two segments of 97, the second
    // covering x 100 to 196.
    EXPECT_EQ(control->height(), qCeil(3 + 8 + 13.0 * 20 / 14 + 8 + 3));
    EXPECT_EQ(control->segment(0)->geometry(), QRect(3, 3, 97, control->height() - 6));
    EXPECT_EQ(control->segment(1)->geometry().right(), 200 - 3 - 1);

    const QImage image = testing::grabOf(control);
    const int mid = image.height() / 2;
    EXPECT_EQ(image.pixelColor(1, mid), theme.scheme.surfaceContainerHighest);  // track padding
    EXPECT_EQ(image.pixelColor(6, mid), theme.scheme.surfaceContainerHighest);  // unselected segment
    EXPECT_EQ(image.pixelColor(103 + 4, mid), theme.scheme.surface);            // the pill
    EXPECT_LE(testing::nearestTo(image, QRect(100, 3, 97, image.height() - 6), theme.scheme.onSurface), 30);
    EXPECT_LE(testing::nearestTo(image, QRect(3, 3, 97, image.height() - 6), theme.scheme.onSurfaceVariant), 30);

    // Any tap reports, the selected segment's too; the selection stays the screen's.
    QTest::mouseClick(control->segment(1), Qt::LeftButton);
    QTest::mouseClick(control->segment(0), Qt::LeftButton);
    control->segment(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control->segment(0), Qt::Key_Space);
    EXPECT_EQ(reported, (QList<int>{1, 0, 0}));
    EXPECT_EQ(control->selected(), 1);
    EXPECT_TRUE(control->segment(1)->isChecked());
    EXPECT_FALSE(control->segment(0)->isChecked());
    EXPECT_EQ(control->segment(0)->text(), QStringLiteral("%"));
}

TEST_P(AppSegments, ANewSelectionSlidesThePill)
{
    auto *control = new AppSegmented({QStringLiteral("%"), QStringLiteral("Rp")}, 0, [](int) {});
    showInHost(control, 200);
    control->setSelected(1);
    // Read before the event loop runs again, so a pill that jumped would already be at 1.0.
    EXPECT_LT(control->pillPosition(), 1.0);
    ASSERT_TRUE(testing::spinUntil([&] { return control->pillPosition() == 1.0; }));
}

KUVRA_BOTH_THEMES(AppSegments);

} // namespace
} // namespace kuvra
