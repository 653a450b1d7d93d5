/*
 * Checks that the height a text reports for a width agrees with how it is laid out and drawn: a
 * line limit caps both, and the width from the size hint is enough to avoid wrapping. Each text
 * goes into the themed host before it is measured, since its style is picked from a theme. The
 * host becomes its parent and frees it when the test ends.
 */
#include "themed_host.h"

#include "ui/atoms/styled_text.h"

#include <QImage>

namespace kuvra {
namespace {

class StyledTexts : public testing::ThemedHost {};

TEST_P(StyledTexts, AtMostTheGivenLinesTheLastCutShort)
{
    const QString longName =
        QStringLiteral("Roti Bakar Cokelat Keju Spesial Dengan Taburan Kacang Dan Susu Kental Manis");
    auto *free = new StyledText(longName, [](const AppTheme &t) { return t.textTheme.bodyMedium; });
    auto *held = new StyledText(longName, [](const AppTheme &t) { return t.textTheme.bodyMedium; });
    held->setMaxLines(2);
    showInHost(free, 120);
    showInHost(held, 120);
    const int line = static_cast<int>(std::ceil(held->lineHeight()));
    // Without the limit the name needs more than two lines at this width; otherwise the next check
    // would prove nothing.
    EXPECT_GT(free->heightForWidth(120), 2 * line);
    EXPECT_EQ(held->heightForWidth(120), 2 * line);
    // A short text keeps its own single line.
    held->setText(QStringLiteral("Roti"));
    EXPECT_EQ(held->heightForWidth(120), line);

    // Two lines are drawn and nothing below them.
    held->setText(longName);
    // Twice the height the limit allows, so a stray third line would have room to show.
    held->resize(120, 4 * line);
    const QImage drawn = testing::grabOf(held);
    // The bottom right corner lies in the part expected to stay empty, so its colour stands for
    // the background.
    const QColor background = drawn.pixelColor(drawn.width() - 1, drawn.height() - 1);
    const auto inkIn = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (testing::colorDistance(drawn.pixelColor(x, y), background) > 60)
                    return true;
        return false;
    };
    EXPECT_TRUE(inkIn(line, 2 * line));
    EXPECT_FALSE(inkIn(2 * line, 4 * line));
}

TEST_P(StyledTexts, AtItsOwnWidthAWordStaysOnOneLine)
{
    // The width a text asks for is the width it is laid out in: given exactly that, no word of
    // a short text breaks onto a second line.
    const std::vector<StyledText::StyleOf> styles = {
        [](const AppTheme &t) { return t.textTheme.labelSmall; },
        [](const AppTheme &t) { return t.textTheme.labelMedium; },
        [](const AppTheme &t) { return t.textTheme.bodySmall; },
        [](const AppTheme &t) { return t.textTheme.bodyMedium; },
        [](const AppTheme &t) { return t.textTheme.titleMedium; },
    };
    for (const auto &style : styles) {
        for (const char *word : {"Pending", "Menunggu", "Approved", "12/18/26 05:00", "2027-01-10", "Rp1.250.000"}) {
            auto *shown = new StyledText(QString::fromUtf8(word), style);
            showInHost(shown, 400);
            const int width = shown->sizeHint().width();
            // At 1000 px none of these words needs to wrap, so an equal height means the hinted
            // width added no line.
            EXPECT_EQ(shown->heightForWidth(width), shown->heightForWidth(1000)) << word << " at " << width << " px";
        }
    }
}

KUVRA_BOTH_THEMES(StyledTexts);

} // namespace
} // namespace kuvra
