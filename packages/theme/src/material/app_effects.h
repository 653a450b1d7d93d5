#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QPointF>
#include <QRectF>

namespace kuvra {

struct BoxShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    double spreadRadius = 0;

    bool operator==(const BoxShadow &other) const = default;
};

// A gradient whose ends are given relative to the box it fills: (0, 0) top-left, (1, 1)
// bottom-right.
struct GradientSpec {
    QPointF begin;
    QPointF end;
    QList<QColor> colors;
    QList<double> stops;

    QLinearGradient toLinearGradient(const QRectF &box) const;

    bool operator==(const GradientSpec &other) const = default;
};

// Theme extension with the brand gradient and the two shadows.
struct AppEffects {
    GradientSpec brandGradient;
    QList<BoxShadow> raisedShadow;
    QList<BoxShadow> softShadow;

    static AppEffects fromColors(const QColor &foreground, const QColor &primary);

    // Without another extension to move toward, this one stays as it is.
    AppEffects lerp(const AppEffects *other, double t) const;

    bool operator==(const AppEffects &other) const = default;
};

} // namespace kuvra
