/*
 * Holds the colour roles as a plain value that buildScheme fills and the component looks, palette
 * and style sheet draw from. It derives nothing itself, so a role that buildScheme does not assign
 * stays an invalid QColor.
 */
#pragma once

#include <QColor>

namespace kuvra {

enum class Brightness { light, dark };

// The Material Design 3 colour roles a theme maps its tokens onto.
struct ColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    QColor shadow;
    QColor scrim;
    QColor surfaceTint;

    // Compares every role and the brightness. QColor equality includes the colour model, so the
    // same shade stored as HSV and as RGB differs.
    bool operator==(const ColorScheme &other) const = default;
};

} // namespace kuvra
