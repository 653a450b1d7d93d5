/*
 * Checks how chips and icon buttons paint themselves and how they answer clicks and keys.
 * Selection belongs to the chip's owner: a tap runs the callback and leaves the chip as it was. An
 * icon button made without a callback is disabled, yet keeps a focus policy that includes Tab.
 */
#include "themed_host.h"

#include "ui/atoms/app_chip.h"
#include "ui/atoms/app_icon_button.h"

#include "theme/material/app_fonts.h"

#include <QApplication>
#include <QTest>

namespace kuvra {
namespace {

using testing::grabOf;

class Chips : public testing::ThemedHost {};

TEST_P(Chips, SelectedIsFilledUnselectedIsOutlined)
{
    const ColorScheme &s = theme.scheme;
    auto *on = new AppChip(QStringLiteral("All"), true, [] {});
    auto *off = new AppChip(QStringLiteral("All"), false, [] {});
    showInHost(on);
    showInHost(off);
    const QImage a = grabOf(on);
    const QImage b = grabOf(off);
    // Both chips carry the same label, so one middle row serves for both pictures.
    const int mid = a.height() / 2;
    // Column 8 lies within the side padding of 14, so it shows the fill and no part of the label.
    EXPECT_EQ(a.pixelColor(8, mid), s.onSurface);
    EXPECT_EQ(a.pixelColor(a.width() / 2, 0), s.onSurface); // no outline
    EXPECT_EQ(b.pixelColor(8, mid), s.surface);
    EXPECT_EQ(b.pixelColor(b.width() / 2, 0), s.outlineVariant);
    // Trimming the padding leaves the label's area. Smoothed letters may hold no pixel of the
    // exact colour, hence the nearest one within a tolerance.
    EXPECT_LE(testing::nearestTo(a, a.rect().adjusted(14, 7, -14, -7), s.surface), 30);
    EXPECT_LE(testing::nearestTo(b, b.rect().adjusted(14, 7, -14, -7), s.onSurfaceVariant), 30);
    // Padding 7 above and below the 12.5-pixel label's line.
    EXPECT_EQ(a.height(), qCeil(2 * 7 + 12.5 * 20 / 14));
    EXPECT_NE(a.pixelColor(0, 0), s.onSurface); // a stadium: the corners are round
    EXPECT_TRUE(on->isChecked());
    EXPECT_FALSE(off->isChecked());
}

TEST_P(Chips, TapRunsOnTapWithoutChangingTheSelection)
{
    int taps = 0;
    auto *chip = new AppChip(QStringLiteral("Cash"), false, [&taps] { ++taps; });
    showInHost(chip);
    QTest::mouseClick(chip, Qt::LeftButton);
    chip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chip, Qt::Key_Space);
    QTest::keyClick(chip, Qt::Key_Return);
    // Three taps are an odd number, so a chip that toggled itself on each one would end up
    // selected and fail below.
    EXPECT_EQ(taps, 3);
    EXPECT_FALSE(chip->selected());
    EXPECT_FALSE(chip->isChecked());
    EXPECT_EQ(chip->text(), QStringLiteral("Cash"));
}

TEST_P(Chips, IconButtonIsAFortyPixelSquare)
{
    const ColorScheme &s = theme.scheme;
    int taps = 0;
    auto *outline = new AppIconButton(icons::close, [&taps] { ++taps; }, AppIconButtonVariant::outline,
                                      QStringLiteral("Close"));
    auto *ghost = new AppIconButton(icons::close, [] {}, AppIconButtonVariant::ghost);
    showInHost(outline);
    showInHost(ghost);
    EXPECT_EQ(outline->size(), QSize(40, 40));
    const QImage a = grabOf(outline);
    const QImage b = grabOf(ghost);
    EXPECT_EQ(a.pixelColor(0, 20), s.outlineVariant);
    EXPECT_EQ(a.pixelColor(3, 20), theme.tokens.background); // transparent inside
    EXPECT_EQ(b.pixelColor(0, 20), theme.tokens.background);
    // An 18-pixel icon in the middle of 40 leaves 11 on each side.
    EXPECT_LE(testing::nearestTo(a, QRect(11, 11, 18, 18), s.onSurface), 30);
    EXPECT_EQ(outline->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(outline->accessibleName(), QStringLiteral("Close"));

    QTest::mouseClick(outline, Qt::LeftButton);
    outline->setFocus(Qt::TabFocusReason);
    QTest::keyClick(outline, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(taps, 2);

    auto *inert = new AppIconButton(icons::close);
    showInHost(inert);
    EXPECT_FALSE(inert->isEnabled());
    // Focus policies are sets of flags, and a strong policy holds click focus as well, so only the
    // Tab bit is compared.
    EXPECT_EQ(inert->focusPolicy() & Qt::TabFocus, Qt::TabFocus); // skipped only because it is disabled
}

KUVRA_BOTH_THEMES(Chips);

} // namespace
} // namespace kuvra
