#pragma once

#include <QColor>

namespace kuvra {

// The 30 opaque colours a theme is built from. Tokens no control reads (cardForeground,
// popoverForeground, palette1..5) are still kept, compared and interpolated: feature screens may.
struct ColorTokens {
    QColor background;
    QColor foreground;
    QColor card;
    QColor cardForeground;
    QColor popover;
    QColor popoverForeground;
    QColor primary;
    QColor primaryForeground;
    QColor secondary;
    QColor secondaryForeground;
    QColor muted;
    QColor mutedForeground;
    QColor accent;
    QColor accentForeground;
    QColor destructive;
    QColor destructiveForeground;
    QColor success;
    QColor successForeground;
    QColor warning;
    QColor warningForeground;
    QColor info;
    QColor infoForeground;
    QColor border;
    QColor input;
    QColor ring;
    QColor palette1;
    QColor palette2;
    QColor palette3;
    QColor palette4;
    QColor palette5;

    static const ColorTokens &light();
    static const ColorTokens &dark();

    // Each colour moved channel by channel (alpha, red, green, blue) from this value toward
    // other by t.
    ColorTokens lerp(const ColorTokens &other, double t) const;

    bool operator==(const ColorTokens &other) const = default;
};

// One colour moved channel by channel toward another by t.
QColor lerpColor(const QColor &a, const QColor &b, double t);

// overlay at the given opacity laid over an opaque base; the result is opaque.
QColor blendOver(const QColor &overlay, double opacity, const QColor &base);

} // namespace kuvra
