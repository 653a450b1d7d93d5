/*
 * Supplies one shared scale built from the default spacings and mixes two scales step by step.
 */
#include "spacing_scale.h"

namespace kuvra {
namespace {
double mix(double a, double b, double t) { return a + (b - a) * t; }
} // namespace

const SpacingScale &SpacingScale::standard()
{
    static const SpacingScale scale;
    return scale;
}

SpacingScale SpacingScale::lerp(const SpacingScale &other, double t) const
{
    // Positional, so the order must stay that of the declaration.
    return SpacingScale{mix(xxs, other.xxs, t), mix(xs, other.xs, t), mix(sm, other.sm, t),
                        mix(md, other.md, t),   mix(lg, other.lg, t), mix(xl, other.xl, t),
                        mix(xxl, other.xxl, t), mix(xxxl, other.xxxl, t)};
}

} // namespace kuvra
