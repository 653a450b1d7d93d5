#pragma once

namespace kuvra {

// Corner radii in logical pixels; pill rounds any control into a stadium.
struct RadiusScale {
    double sm = 10;
    double md = 12;
    double lg = 16;
    double pill = 999;

    static const RadiusScale &standard();

    RadiusScale lerp(const RadiusScale &other, double t) const;

    bool operator==(const RadiusScale &other) const = default;
};

} // namespace kuvra
