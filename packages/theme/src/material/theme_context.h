#pragma once

#include "theme/material/app_theme.h"

class QWidget;

namespace kuvra {

// The theme a widget is drawn in: the nearest theme scope above it (see applyTheme), otherwise
// the app's ThemeController. Fails with a StateError when neither exists.
const AppTheme &appThemeOf(const QWidget *widget);

// Lookups on a widget's theme, as screens and controls read them.
struct AppThemeContextX {
    static const AppColors &appColors(const QWidget *widget) { return appThemeOf(widget).colors; }
    static const AppMetrics &appMetrics(const QWidget *widget) { return appThemeOf(widget).metrics; }
    static const RadiusScale &radii(const QWidget *widget) { return appThemeOf(widget).metrics.radii; }
};

// Draws root and everything inside it in theme, whatever the app's theme is (the gallery shows
// both side by side). Applying again replaces the theme.
void applyTheme(QWidget *root, const AppTheme &theme);

} // namespace kuvra
