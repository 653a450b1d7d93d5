/*
 * Pins the type scale and the fonts made from it. The first test compares a table of styles with
 * what buildAppTextTheme returns, the second checks that converting a style to a QFont loses no
 * fractions, and the third opens the font behind each weight and looks for the letters the texts
 * use. The last one needs the text family's font files and is skipped without them.
 */
#include "theme/material/app_fonts.h"
#include "theme/material/text_theme.h"

#include <QFontInfo>
#include <QRawFont>
#include <gtest/gtest.h>

namespace kuvra {
namespace {

// One expected row of the type scale.
struct StyleCase {
    const char *name;
    // A pointer to member, so one loop can read a different style of the theme for each row.
    TextStyle TextTheme::*style;
    QString family;
    double size;
    double lineHeight;
    int weight;
    double letterSpacing;
};

TEST(TextTheme, BrandFamiliesWeightsAndSpacingOverTheScale)
{
    const QColor ink(0x17181A);
    const TextTheme theme = buildAppTextTheme(ink);
    // The columns are size, line height, weight and letter spacing. The display and headline rows
    // are tightened, down to -0.5, while the small text rows are spread out.
    const StyleCase cases[] = {
        {"displayLarge", &TextTheme::displayLarge, kDisplayFamily, 57, 64, 400, -0.5},
        {"displaySmall", &TextTheme::displaySmall, kDisplayFamily, 36, 44, 700, -0.5},
        {"headlineMedium", &TextTheme::headlineMedium, kDisplayFamily, 28, 36, 700, -0.5},
        {"titleLarge", &TextTheme::titleLarge, kDisplayFamily, 22, 28, 700, -0.25},
        {"titleMedium", &TextTheme::titleMedium, kDisplayFamily, 16, 24, 600, 0.15},
        {"titleSmall", &TextTheme::titleSmall, kDisplayFamily, 14, 20, 600, 0.1},
        {"bodyLarge", &TextTheme::bodyLarge, kTextFamily, 16, 24, 400, 0.5},
        {"bodyMedium", &TextTheme::bodyMedium, kTextFamily, 14, 20, 400, 0.25},
        {"bodySmall", &TextTheme::bodySmall, kTextFamily, 12, 16, 400, 0.4},
        {"labelLarge", &TextTheme::labelLarge, kTextFamily, 14, 20, 600, 0.1},
        {"labelMedium", &TextTheme::labelMedium, kTextFamily, 12, 16, 500, 0.5},
        {"labelSmall", &TextTheme::labelSmall, kTextFamily, 11, 16, 500, 0.5},
    };
    for (const auto &c : cases) {
        const TextStyle &s = theme.*c.style;
        // The row's name goes into each message, since a failure inside the loop would not tell
        // which style was wrong.
        EXPECT_EQ(s.family, c.family) << c.name;
        EXPECT_DOUBLE_EQ(s.size, c.size) << c.name;
        EXPECT_DOUBLE_EQ(s.lineHeight, c.lineHeight) << c.name;
        EXPECT_EQ(s.weight, c.weight) << c.name;
        EXPECT_DOUBLE_EQ(s.letterSpacing, c.letterSpacing) << c.name;
        // The ink passed to the builder must reach each listed style.
        EXPECT_EQ(s.color, ink) << c.name;
    }
}

TEST(TextTheme, FontsKeepFractionalSizesWeightAndSpacing)
{
    const TextTheme theme = buildAppTextTheme(Qt::black);
    // A size between whole pixels and a weight other than the style's own, so a conversion that
    // rounds or keeps the old weight is caught.
    const TextStyle caption = theme.bodySmall.withSize(12.5).withWeight(600);
    const QFont font = caption.font();
    // The point size must not have been rounded to a whole number on the way.
    EXPECT_NE(font.pointSizeF(), qRound(font.pointSizeF()));
    const QFont whole = theme.bodySmall.withSize(12).font();
    // Point sizes depend on the screen's resolution, so the ratio of two fonts is compared: the
    // resolution cancels out and 12.5 / 12 remains.
    EXPECT_DOUBLE_EQ(font.pointSizeF() / whole.pointSizeF(), 12.5 / 12);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    // Absolute spacing is in pixels; as a percentage, 0.4 would squeeze the letters together.
    EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
    // Fonts keep spacing in 64ths of a pixel.
    EXPECT_NEAR(font.letterSpacing(), 0.4, 1.0 / 64);
    EXPECT_EQ(theme.titleLarge.font().family(), kDisplayFamily);
}

// Each weight of the text family resolves to one file that holds the letters of the texts, so a
// bold word is not drawn half in another family.
TEST(TextTheme, EachWeightOfTheTextFamilyHoldsTheLettersOfTheTexts)
{
    // Registering comes first, as the fonts looked up below must be known to the application. A
    // machine without the family skips the test instead of failing it.
    if (!registerAppFonts().ibmPlexSans)
        GTEST_SKIP() << "IBM Plex Sans is not installed (scripts/setup.sh fetches it)";
    // Besides plain letters and digits this has a middle dot, an em dash and an ellipsis, which a
    // reduced font file can easily lack.
    const QString letters = QStringLiteral("Tutup Sesi · Bayar Rp150.000 — Close shift…");
    for (const int weight : {400, 500, 600, 700}) {
        SCOPED_TRACE(weight);
        // The raw font is the one physical font picked for the request, without the fallback that
        // a QFont applies per character. A missing letter therefore shows up here, while drawn
        // text would quietly borrow it.
        const QRawFont raw = QRawFont::fromFont(fontForPixels(kTextFamily, 16, weight));
        EXPECT_EQ(raw.familyName(), kTextFamily);
        for (const QChar c : letters)
            EXPECT_TRUE(raw.supportsCharacter(c)) << QString(c).toStdString();
    }
}

} // namespace
} // namespace kuvra
