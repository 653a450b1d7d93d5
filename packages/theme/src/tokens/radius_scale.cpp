/*
 * Supplies one shared scale built from the default radii and mixes two scales radius by radius,
 * without clamping t.
 */
#include "radius_scale.h"

namespace kuvra {
namespace {
double mix(double a, double b, double t) { return a + (b - a) * t; }
} // namespace

const RadiusScale &RadiusScale::standard()
{
    static const RadiusScale scale;
    return scale;
}

RadiusScale RadiusScale::lerp(const RadiusScale &other, double t) const
{
    return RadiusScale{mix(sm, other.sm, t), mix(md, other.md, t), mix(lg, other.lg, t),
                       mix(pill, other.pill, t)};
}

} // namespace kuvra
