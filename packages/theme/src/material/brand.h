#pragma once

#include "theme/material/app_theme.h"

namespace kuvra {

// The brand's two ready themes; each call builds a fresh one.
struct BrandThemeMaterialX {
    static AppTheme light();
    static AppTheme dark();
};

} // namespace kuvra
