/*
 * Derives colours from a theme's tokens: tints blended over the card colour, and steps between two
 * token sets.
 */
#include "app_colors.h"

namespace kuvra {

QColor AppColors::tintOf(const QColor &color) const
{
    return blendOver(color, kTintOpacity * color.alphaF(), tokens_.card);
}

AppColors AppColors::lerp(const AppColors *other, double t) const
{
    if (!other)
        return *this;
    return AppColors(tokens_.lerp(other->tokens_, t));
}

} // namespace kuvra
