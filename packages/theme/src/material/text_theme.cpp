/*
 * Builds the app's text styles in two steps and turns them into fonts. materialTypeScale2021
 * supplies sizes, line heights, weights and spacing without family or colour; buildAppTextTheme
 * passes each style through brand to add those and override some weights and spacings.
 * TextStyle::font then converts the pixel size to points through the screen's resolution.
 */
#include "text_theme.h"

#include <QGuiApplication>
#include <QScreen>

#include <optional>

namespace kuvra {
namespace {

TextStyle scale(double size, double lineHeight, int weight, double letterSpacing)
{
    return TextStyle{QString(), size, lineHeight, weight, letterSpacing, QColor()};
}

// An empty optional keeps the value of the base style; family and colour are replaced in every
// case.
TextStyle brand(TextStyle style, const QString &family, std::optional<int> weight,
                std::optional<double> letterSpacing, const QColor &color)
{
    style.family = family;
    if (weight)
        style.weight = *weight;
    if (letterSpacing)
        style.letterSpacing = *letterSpacing;
    style.color = color;
    return style;
}

// With no screen available it falls back to 96, where one pixel is 0.75 points.
double logicalDpi()
{
    if (auto *screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96.0;
}

} // namespace

const TextTheme &materialTypeScale2021()
{
    // Matched by position to the members of TextTheme: the seventh entry, 22 on 28, becomes
    // titleLarge. It is built on the first call, and the returned reference stays valid
    // afterwards.
    static const TextTheme theme{
        scale(57, 64, 400, -0.25), scale(45, 52, 400, 0),   scale(36, 44, 400, 0),
        scale(32, 40, 400, 0),     scale(28, 36, 400, 0),   scale(24, 32, 400, 0),
        scale(22, 28, 400, 0),     scale(16, 24, 500, 0.15), scale(14, 20, 500, 0.1),
        scale(16, 24, 400, 0.5),   scale(14, 20, 400, 0.25), scale(12, 16, 400, 0.4),
        scale(14, 20, 500, 0.1),   scale(12, 16, 500, 0.5), scale(11, 16, 500, 0.5),
    };
    return theme;
}

TextTheme buildAppTextTheme(const QColor &color)
{
    const TextTheme &m = materialTypeScale2021();
    const QString &display = kDisplayFamily;
    const QString &text = kTextFamily;
    // For example, displayLarge keeps its weight of 400 while its spacing goes from -0.25 to -0.5.
    const std::nullopt_t keep = std::nullopt;
    return TextTheme{
        brand(m.displayLarge, display, keep, -0.5, color),
        brand(m.displayMedium, display, keep, -0.5, color),
        brand(m.displaySmall, display, 700, -0.5, color),
        brand(m.headlineLarge, display, 700, -0.5, color),
        brand(m.headlineMedium, display, 700, -0.5, color),
        brand(m.headlineSmall, display, 700, -0.5, color),
        brand(m.titleLarge, display, 700, -0.25, color),
        brand(m.titleMedium, display, 600, keep, color),
        brand(m.titleSmall, display, 600, keep, color),
        brand(m.bodyLarge, text, keep, keep, color),
        brand(m.bodyMedium, text, keep, keep, color),
        brand(m.bodySmall, text, keep, keep, color),
        brand(m.labelLarge, text, 600, keep, color),
        brand(m.labelMedium, text, 500, keep, color),
        brand(m.labelSmall, text, 500, keep, color),
    };
}

// At 96 dpi a 14-pixel font becomes 14 * 72 / 96 = 10.5 points. The resolution is read at the time
// of the call, so a font made earlier keeps its point size.
QFont fontForPixels(const QString &family, double pixels, int cssWeight)
{
    QFont font(family);
    // setPixelSize only takes whole pixels; points keep 12.5 and 13.5 exact.
    font.setPointSizeF(pixels * 72.0 / logicalDpi());
    // The number is cast without mapping, which relies on QFont::Weight using the CSS scale, where
    // 400 is normal and 700 bold.
    font.setWeight(static_cast<QFont::Weight>(cssWeight));
    return font;
}

// A QFont has no place for lineHeight or color, so code that draws text must take those from the
// style itself.
QFont TextStyle::font() const
{
    QFont result = fontForPixels(family, size, weight);
    // Absolute spacing adds pixels between letters; the percentage mode would read 0.5 as half a
    // percent.
    result.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return result;
}

// Returns a changed copy, as do withWeight and withColor, so a style shared through the theme
// stays intact. The line height is not scaled along with the size.
TextStyle TextStyle::withSize(double pixels) const
{
    TextStyle copy = *this;
    copy.size = pixels;
    return copy;
}

TextStyle TextStyle::withWeight(int cssWeight) const
{
    TextStyle copy = *this;
    copy.weight = cssWeight;
    return copy;
}

TextStyle TextStyle::withColor(const QColor &c) const
{
    TextStyle copy = *this;
    copy.color = c;
    return copy;
}

} // namespace kuvra
