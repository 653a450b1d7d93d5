#pragma once

#include "theme/tokens/radius_scale.h"
#include "theme/tokens/spacing_scale.h"

namespace kuvra {

// Theme extension carrying the spacing and radius scales.
struct AppMetrics {
    SpacingScale spacing;
    RadiusScale radii;

    // Without another extension to move toward, this one stays as it is.
    AppMetrics lerp(const AppMetrics *other, double t) const
    {
        if (!other)
            return *this;
        return AppMetrics{spacing.lerp(other->spacing, t), radii.lerp(other->radii, t)};
    }

    bool operator==(const AppMetrics &other) const = default;
};

} // namespace kuvra
