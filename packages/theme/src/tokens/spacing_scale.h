/*
 * Defines the spacing steps with their standard values as member defaults, so a
 * default-constructed scale equals the standard one.
 */
#pragma once

namespace kuvra {

// Logical pixels.
struct SpacingScale {
    double xxs = 4;
    double xs = 8;
    double sm = 12;
    double md = 16;
    double lg = 20;
    double xl = 24;
    double xxl = 32;
    double xxxl = 40;

    static const SpacingScale &standard();

    SpacingScale lerp(const SpacingScale &other, double t) const;

    bool operator==(const SpacingScale &other) const = default;
};

} // namespace kuvra
