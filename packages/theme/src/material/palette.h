#pragma once

#include "theme/material/app_theme.h"

#include <QPalette>

namespace kuvra {

// The theme's roles as a widget palette, for stock widgets and for whatever a style sheet leaves
// to the palette.
QPalette paletteFor(const AppTheme &theme);

} // namespace kuvra
