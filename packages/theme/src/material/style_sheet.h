#pragma once

#include "theme/material/app_theme.h"

#include <QString>

namespace kuvra {

// A style sheet for the stock widgets, generated from the theme's component looks. Text fields,
// check boxes and radio buttons are left to AppStyle: their 1.5-pixel edges are beyond a style
// sheet's whole-pixel borders.
QString styleSheetFor(const AppTheme &theme);

} // namespace kuvra
