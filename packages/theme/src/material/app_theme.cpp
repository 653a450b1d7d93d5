/*
 * Turns one set of colour tokens and a brightness into a complete theme. buildAppTheme makes the
 * colour scheme, the text theme and the radii first, because buildComponents reads them to resolve
 * the look of each component. AppTheme::lerp goes through the same path: it interpolates the
 * tokens, rebuilds the theme from them and then replaces the three extensions with their own
 * interpolations. The tokens are thus the single source for colours in both cases.
 */
#include "app_theme.h"

namespace kuvra {
namespace {

// The container roles are tints computed by containerOf, while nearly all the others copy a token.
// Several roles share one token, so changing k.card moves both surfaceContainerLow and
// surfaceContainer.
ColorScheme buildScheme(Brightness brightness, const ColorTokens &k)
{
    ColorScheme s;
    s.brightness = brightness;
    s.primary = k.primary;
    s.onPrimary = k.primaryForeground;
    s.primaryContainer = containerOf(k.primary, k);
    s.onPrimaryContainer = k.primary;
    s.secondary = k.secondary;
    s.onSecondary = k.secondaryForeground;
    s.secondaryContainer = containerOf(k.secondary, k);
    // Secondary is the exception among the containers: its content colour is the foreground token,
    // where primary, tertiary and error put the base colour itself on their tint.
    s.onSecondaryContainer = k.secondaryForeground;
    s.tertiary = k.accent;
    s.onTertiary = k.accentForeground;
    s.tertiaryContainer = containerOf(k.accent, k);
    s.onTertiaryContainer = k.accent;
    s.error = k.destructive;
    s.onError = k.destructiveForeground;
    s.errorContainer = containerOf(k.destructive, k);
    s.onErrorContainer = k.destructive;
    s.surface = k.background;
    s.onSurface = k.foreground;
    s.surfaceContainerLowest = k.background;
    s.surfaceContainerLow = k.card;
    s.surfaceContainer = k.card;
    s.surfaceContainerHigh = k.popover;
    s.surfaceContainerHighest = k.muted;
    s.onSurfaceVariant = k.mutedForeground;
    s.outline = k.border;
    s.outlineVariant = k.input;
    s.inverseSurface = k.foreground;
    s.onInverseSurface = k.background;
    s.inversePrimary = k.primary;
    s.shadow = QColor(0, 0, 0);
    // Black at 54 %: 0.54 * 255 is 137.7, which qRound turns into an alpha of 138.
    s.scrim = QColor(0, 0, 0, qRound(0.54 * 255));
    // Fully transparent, so a surface blended with the tint keeps its own token colour.
    s.surfaceTint = Qt::transparent;
    return s;
}

// Most looks are brace lists matched by position to the members in component_styles.h.
// Neighbouring members often share a type, so a swapped pair of colours still compiles.
ComponentStyles buildComponents(const ColorTokens &k, const ColorScheme &s, const TextTheme &text,
                                 const RadiusScale &r)
{
    ComponentStyles c;
    c.appBar = {k.background, k.foreground, 0, false, text.titleLarge};
    c.card = {k.card, 0, Outline{k.border, 1}, r.lg};
    // labelLarge comes from the text theme at weight 600; the three button kinds share this copy
    // at 700.
    const TextStyle buttonLabel = text.labelLarge.withWeight(700);
    c.filledButton = {k.primary, k.primaryForeground, k.muted, k.mutedForeground, r.md, buttonLabel};
    // QMarginsF takes left, top, right, bottom, so this is 20 at the sides and 12 above and below.
    c.outlinedButton = {k.primary, Outline{k.border, 1}, QSizeF(64, 48), QMarginsF(20, 12, 20, 12),
                        r.md, buttonLabel};
    c.textButton = {k.primary, buttonLabel};
    c.field.fill = k.card;
    c.field.contentPadding = QMarginsF(16, 14, 16, 14);
    c.field.dense = false;
    c.field.radius = r.sm;
    c.field.label = text.bodyMedium.withColor(k.mutedForeground);
    c.field.hint = text.bodyMedium.withColor(k.mutedForeground);
    c.field.prefixIcon = k.mutedForeground;
    c.field.normal = Outline{k.border, 1};
    // Focus is shown by a wider line as well as by colour: 1.5 against 1 at rest, and the same
    // step separates focusedError from error.
    c.field.focused = Outline{k.ring, 1.5};
    c.field.error = Outline{k.destructive, 1};
    c.field.focusedError = Outline{k.destructive, 1.5};
    c.chip = {k.muted, text.labelMedium.withColor(k.mutedForeground)};
    c.dialog = {k.popover, 20, text.titleLarge, text.bodyMedium};
    c.popupMenu = {k.popover, r.md, text.bodyMedium};
    c.bottomSheet = {k.card, 20, true};
    c.drawer = {k.card, 1, 20};
    c.snackBar = {k.foreground, text.bodyMedium.withColor(k.background), r.md, true};
    c.divider = {k.border, 1, 1};
    c.listTile = {r.md, k.mutedForeground, k.foreground};
    c.switchStyle = {k.primaryForeground, k.mutedForeground, k.primary, k.muted, k.primary, k.border};
    c.checkbox = {k.primary, Qt::transparent, k.primaryForeground, 4, Outline{k.input, 1.5}};
    c.radio = {k.primary, k.mutedForeground};
    c.progress = {k.primary, k.muted};
    c.tabBar = {k.primary, k.primary, k.mutedForeground, k.border};
    // The selection indicator is the only value here taken from the scheme, since the 12 % tint
    // exists there and not among the tokens.
    c.navigationBar = {64, k.card, s.primaryContainer, k.primary, k.mutedForeground, 0, text.labelMedium};
    c.floatingActionButton = {k.primary, k.primaryForeground, 0};
    c.icon = k.foreground;
    return c;
}

} // namespace

// The colour's own alpha scales the tint, so a half-transparent colour is blended at half of
// kTintOpacity and a fully transparent one at zero.
QColor containerOf(const QColor &color, const ColorTokens &tokens)
{
    return blendOver(color, kTintOpacity * color.alphaF(), tokens.background);
}

AppTheme buildAppTheme(Brightness brightness, const ColorTokens &tokens)
{
    AppTheme theme;
    theme.brightness = brightness;
    theme.tokens = tokens;
    theme.scheme = buildScheme(brightness, tokens);
    theme.pageBackground = tokens.background;
    theme.divider = tokens.border;
    theme.textTheme = buildAppTextTheme(tokens.foreground);
    theme.metrics = AppMetrics{SpacingScale::standard(), RadiusScale::standard()};
    // Must follow the scheme, text theme and metrics assignments; run earlier, it would copy
    // default values into the components.
    theme.components = buildComponents(tokens, theme.scheme, theme.textTheme, theme.metrics.radii);
    theme.colors = AppColors(tokens);
    theme.effects = AppEffects::fromColors(tokens.foreground, tokens.primary);
    return theme;
}

// Brightness cannot be blended, so it switches at the midpoint: t = 0.49 still gives this theme's
// brightness, t = 0.5 gives the other's.
AppTheme AppTheme::lerp(const AppTheme &other, double t) const
{
    // Every role is linear in the tokens, so rebuilding from the moved tokens moves each role
    // by the same fraction.
    AppTheme mixed = buildAppTheme(t < 0.5 ? brightness : other.brightness, tokens.lerp(other.tokens, t));
    // The rebuild has filled these three from the mixed tokens and the standard scales. They are
    // overwritten so that values which differ from those defaults in either theme take part in the
    // transition.
    mixed.colors = colors.lerp(&other.colors, t);
    mixed.effects = effects.lerp(&other.effects, t);
    mixed.metrics = metrics.lerp(&other.metrics, t);
    return mixed;
}

} // namespace kuvra
