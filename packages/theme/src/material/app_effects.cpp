/*
 * Builds a theme's gradient and shadows from two colours, and blends two such sets for a theme
 * change. The blend works piece by piece: geometry and blur are mixed as numbers, colours through
 * lerpColor, and lists of unequal length are first brought to a common shape. The same gradient
 * description is turned into a Qt gradient only when the box to fill is known.
 */
#include "app_effects.h"

#include "theme/tokens/color_tokens.h"

#include <algorithm>

namespace kuvra {
namespace {

double mix(double a, double b, double t) { return a + (b - a) * t; }

QPointF mix(QPointF a, QPointF b, double t) { return a + (b - a) * t; }

// Replaces the colour's alpha and does not scale it: 0.06 gives 15 of 255, whatever alpha the
// colour had.
QColor withOpacity(QColor color, double opacity)
{
    // Whole 8-bit alpha, so that a lerp (which works in 8-bit channels) ends on equal colours.
    color.setAlpha(qRound(opacity * 255));
    return color;
}

BoxShadow lerpShadow(const BoxShadow &a, const BoxShadow &b, double t)
{
    return BoxShadow{lerpColor(a.color, b.color, t), mix(a.offset, b.offset, t),
                     mix(a.blurRadius, b.blurRadius, t), mix(a.spreadRadius, b.spreadRadius, t)};
}

// A shadow present on one side only grows from, or fades to, a transparent copy of itself.
QList<BoxShadow> lerpShadows(const QList<BoxShadow> &a, const QList<BoxShadow> &b, double t)
{
    QList<BoxShadow> result;
    // The result keeps the longer list's length at every t. With one shadow against two, the first
    // pair is mixed and the second shadow fades in.
    const qsizetype count = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (i < a.size() && i < b.size()) {
            result.append(lerpShadow(a[i], b[i], t));
        } else if (i < a.size()) {
            BoxShadow gone = a[i];
            gone.color.setAlpha(0);
            result.append(lerpShadow(a[i], gone, t));
        } else {
            BoxShadow absent = b[i];
            absent.color.setAlpha(0);
            result.append(lerpShadow(absent, b[i], t));
        }
    }
    return result;
}

// Gradients with different stop counts are first resampled to the stops of both.
QColor sampleGradient(const GradientSpec &g, double at)
{
    if (g.colors.isEmpty())
        return Qt::transparent;
    if (at <= g.stops.front())
        return g.colors.front();
    for (qsizetype i = 1; i < g.stops.size(); ++i) {
        if (at <= g.stops[i]) {
            const double span = g.stops[i] - g.stops[i - 1];
            return lerpColor(g.colors[i - 1], g.colors[i], span > 0 ? (at - g.stops[i - 1]) / span : 0);
        }
    }
    return g.colors.back();
}

GradientSpec lerpGradient(const GradientSpec &a, const GradientSpec &b, double t)
{
    GradientSpec result{mix(a.begin, b.begin, t), mix(a.end, b.end, t), {}, {}};
    // Equal stops pair the colours by index, so b needs at least as many colours as a.
    if (a.stops == b.stops) {
        result.stops = a.stops;
        for (qsizetype i = 0; i < a.colors.size(); ++i)
            result.colors.append(lerpColor(a.colors[i], b.colors[i], t));
        return result;
    }
    QList<double> stops = a.stops + b.stops;
    // Sorting must come first, because unique drops only neighbouring duplicates. Stops {0, 1} and
    // {0, 0.5, 1} merge to {0, 0.5, 1}, and each gradient is then sampled at all three.
    std::sort(stops.begin(), stops.end());
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    result.stops = stops;
    for (double at : stops)
        result.colors.append(lerpColor(sampleGradient(a, at), sampleGradient(b, at), t));
    return result;
}

} // namespace

QLinearGradient GradientSpec::toLinearGradient(const QRectF &box) const
{
    // Maps relative points into the box: for a 200 by 100 box at (10, 20), the point (1, 1) lands
    // on (210, 120).
    auto place = [&box](QPointF p) {
        return QPointF(box.left() + p.x() * box.width(), box.top() + p.y() * box.height());
    };
    QLinearGradient gradient(place(begin), place(end));
    for (qsizetype i = 0; i < colors.size() && i < stops.size(); ++i)
        gradient.setColorAt(stops[i], colors[i]);
    return gradient;
}

AppEffects AppEffects::fromColors(const QColor &foreground, const QColor &primary)
{
    AppEffects effects;
    // Runs corner to corner from the primary colour to the same colour darkened by 20 % black.
    effects.brandGradient = GradientSpec{QPointF(0, 0), QPointF(1, 1),
                                         {primary, blendOver(Qt::black, 0.2, primary)}, {0.0, 1.0}};
    effects.raisedShadow = {BoxShadow{withOpacity(foreground, 0.10), QPointF(0, 8), 24, 0}};
    effects.softShadow = {BoxShadow{withOpacity(foreground, 0.06), QPointF(0, 2), 12, 0}};
    return effects;
}

AppEffects AppEffects::lerp(const AppEffects *other, double t) const
{
    if (!other)
        return *this;
    return AppEffects{lerpGradient(brandGradient, other->brandGradient, t),
                      lerpShadows(raisedShadow, other->raisedShadow, t),
                      lerpShadows(softShadow, other->softShadow, t)};
}

} // namespace kuvra
