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
    EXPECT_GT(free->heightForWidth(120), 2 * line);
    EXPECT_EQ(held->heightForWidth(120), 2 * line);
    // A short text keeps its own single line.
    held->setText(QStringLiteral("Roti"));
    EXPECT_EQ(held->heightForWidth(120), line);

    // Two lines are drawn and nothing below them.
    held->setText(longName);
    held->resize(120, 4 * line);
    const QImage drawn = testing::grabOf(held);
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

KUVRA_BOTH_THEMES(StyledTexts);

} // namespace
} // namespace kuvra
