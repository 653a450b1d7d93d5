/*
 * Each function pairs a brightness with the token set of the same name.
 */
#include "brand.h"

namespace kuvra {

AppTheme BrandThemeMaterialX::light() { return buildAppTheme(Brightness::light, ColorTokens::light()); }

AppTheme BrandThemeMaterialX::dark() { return buildAppTheme(Brightness::dark, ColorTokens::dark()); }

} // namespace kuvra
