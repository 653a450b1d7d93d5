#pragma once

#include "theme/material/app_colors.h"
#include "theme/material/app_effects.h"
#include "theme/material/app_metrics.h"
#include "theme/material/color_scheme.h"
#include "theme/material/component_styles.h"
#include "theme/material/text_theme.h"

namespace kuvra {

// A whole theme: the colour roles, the type scale, the component looks and the three
// extensions, all derived from one token set.
struct AppTheme {
    Brightness brightness = Brightness::light;
    ColorTokens tokens;
    ColorScheme scheme;
    QColor pageBackground;
    QColor divider;
    TextTheme textTheme;
    ComponentStyles components;
    AppColors colors{ColorTokens{}};
    AppEffects effects;
    AppMetrics metrics;

    // Part way between two themes, as shown while the app changes appearance.
    AppTheme lerp(const AppTheme &other, double t) const;
};

AppTheme buildAppTheme(Brightness brightness, const ColorTokens &tokens);

// A colour-scheme container: color at 12 % over the page background, opaque.
QColor containerOf(const QColor &color, const ColorTokens &tokens);

} // namespace kuvra
