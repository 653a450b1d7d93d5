/*
 * Holds the two built-in colour sets and the arithmetic that mixes colours. ColorTokens::lerp runs
 * lerpColor over matching fields of two sets through mapTokens, while blendOver flattens a
 * translucent colour onto a base. Both work on 8-bit channels, rounding to the nearest value and
 * clamping to 0..255. The sets are built once, on first use, and handed out by reference.
 */
#include "color_tokens.h"

#include <algorithm>
#include <cmath>

namespace kuvra {
namespace {

// The literals carry no alpha, so 0xFAFAFA becomes 0xFFFAFAFA, fully opaque.
QColor hex(QRgb rgb) { return QColor::fromRgb(rgb | 0xFF000000u); }

int lerpChannel(int a, int b, double t)
{
    // Halfway from 250 to 19 is 134.5, which rounds to 135. A t outside 0..1 overshoots and is
    // clamped: at 1.5 the same pair gives -96.5, so 0.
    return std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 255);
}

template<typename F>
ColorTokens mapTokens(const ColorTokens &a, const ColorTokens &b, F f)
{
    // The initialisers are positional and must follow the declaration order of ColorTokens. A
    // field added there but not here would come out as a default, invalid QColor after each mix.
    return ColorTokens{
        f(a.background, b.background),
        f(a.foreground, b.foreground),
        f(a.card, b.card),
        f(a.cardForeground, b.cardForeground),
        f(a.popover, b.popover),
        f(a.popoverForeground, b.popoverForeground),
        f(a.primary, b.primary),
        f(a.primaryForeground, b.primaryForeground),
        f(a.secondary, b.secondary),
        f(a.secondaryForeground, b.secondaryForeground),
        f(a.muted, b.muted),
        f(a.mutedForeground, b.mutedForeground),
        f(a.accent, b.accent),
        f(a.accentForeground, b.accentForeground),
        f(a.destructive, b.destructive),
        f(a.destructiveForeground, b.destructiveForeground),
        f(a.success, b.success),
        f(a.successForeground, b.successForeground),
        f(a.warning, b.warning),
        f(a.warningForeground, b.warningForeground),
        f(a.info, b.info),
        f(a.infoForeground, b.infoForeground),
        f(a.border, b.border),
        f(a.input, b.input),
        f(a.ring, b.ring),
        f(a.palette1, b.palette1),
        f(a.palette2, b.palette2),
        f(a.palette3, b.palette3),
        f(a.palette4, b.palette4),
        f(a.palette5, b.palette5),
    };
}

} // namespace

// Every text colour reads at 4.5:1 or more over the surfaces and tints it is drawn on: in the
// light theme the coloured texts are a shade darker than a fill alone would need, in the dark
// theme the brand red is light enough to read on dark surfaces and carries dark labels.
const ColorTokens &ColorTokens::light()
{
    // Values are matched to fields by position, five to a row, so the seventh, C41F19, is primary.
    // Swapping two still compiles and only shows as wrong colours.
    static const ColorTokens tokens{
        hex(0xFAFAFA), hex(0x17181A), hex(0xFFFFFF), hex(0x17181A), hex(0xFFFFFF),
        hex(0x17181A), hex(0xC41F19), hex(0xFFFFFF), hex(0xF0F0F1), hex(0x17181A),
        hex(0xF0F0F1), hex(0x5C5F66), hex(0xFDECEB), hex(0xC9201A), hex(0xC41F19),
        hex(0xFFFFFF), hex(0x1A754D), hex(0xFFFFFF), hex(0x8B5C18), hex(0xFFFFFF),
        hex(0x2263C9), hex(0xFFFFFF), hex(0xE8E9EB), hex(0xD6D8DB), hex(0xC9201A),
        hex(0xC9201A), hex(0x2A6FDB), hex(0x1F8A5B), hex(0xB7791F), hex(0x7A5EA8),
    };
    return tokens;
}

const ColorTokens &ColorTokens::dark()
{
    // Same order as the light set; a token added to one has to be added to both at the same
    // position.
    static const ColorTokens tokens{
        hex(0x131416), hex(0xF2F2F3), hex(0x1C1D20), hex(0xF2F2F3), hex(0x1C1D20),
        hex(0xF2F2F3), hex(0xEA6B67), hex(0x2A0A08), hex(0x26282C), hex(0xF2F2F3),
        hex(0x26282C), hex(0x9CA0A6), hex(0x2A1614), hex(0xFF8A85), hex(0xEA6B67),
        hex(0x2A0A08), hex(0x4CBF8B), hex(0x052E16), hex(0xE0A93A), hex(0x2A1D00),
        hex(0x6BA5F5), hex(0x0A1A33), hex(0x2A2C30), hex(0x34363B), hex(0xE0261F),
        hex(0xE0261F), hex(0x6BA5F5), hex(0x4CBF8B), hex(0xE0A93A), hex(0xB39DDB),
    };
    return tokens;
}

ColorTokens ColorTokens::lerp(const ColorTokens &other, double t) const
{
    return mapTokens(*this, other, [t](const QColor &a, const QColor &b) { return lerpColor(a, b, t); });
}

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    return QColor(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                  lerpChannel(a.blue(), b.blue(), t), lerpChannel(a.alpha(), b.alpha(), t));
}

QColor blendOver(const QColor &overlay, double opacity, const QColor &base)
{
    // At opacity 0.12, C41F19 over white gives red 255 - 59 * 0.12 = 247.92, so 248, and the whole
    // colour is F8E4E3.
    auto channel = [opacity](int over, int under) {
        return std::clamp(static_cast<int>(std::lround(under + (over - under) * opacity)), 0, 255);
    };
    // No alpha is passed, so the result has 255; the overlay's own alpha plays no part, only
    // opacity does.
    return QColor(channel(overlay.red(), base.red()), channel(overlay.green(), base.green()),
                  channel(overlay.blue(), base.blue()));
}

} // namespace kuvra
