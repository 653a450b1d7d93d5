/*
 * Pins the colours and measures of both themes and the rules that tie them together. Token values
 * are compared with literals; tints and containers are checked as a 12 % blend, over the card and
 * the background respectively; scheme roles are matched to their tokens. The contrast test gathers
 * pairs of text and surface from tokens, component styles and the toolkit palette and measures
 * each one. A changed token can thus fail in several tests, each showing a different effect.
 */
#include "theme/material/app_theme.h"
#include "theme/material/brand.h"
#include "theme/material/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kuvra {
namespace {

// One token with its expected value in each theme.
struct TokenCase {
    const char *name;
    // A pointer to member lets the same row read the token from the light and from the dark set.
    QColor ColorTokens::*token;
    QRgb light;
    QRgb dark;
};

TEST(ColorTokens, LightAndDarkValues)
{
    // A sample of the tokens, not the full set. As the sets are filled by position, a value
    // slipped in or left out early would shift the later ones, and palette5, the last field, would
    // show it.
    const TokenCase cases[] = {
        {"background", &ColorTokens::background, 0xFAFAFA, 0x131416},
        {"foreground", &ColorTokens::foreground, 0x17181A, 0xF2F2F3},
        {"primary", &ColorTokens::primary, 0xC41F19, 0xEA6B67},
        {"primaryForeground", &ColorTokens::primaryForeground, 0xFFFFFF, 0x2A0A08},
        {"success", &ColorTokens::success, 0x1A754D, 0x4CBF8B},
        {"warning", &ColorTokens::warning, 0x8B5C18, 0xE0A93A},
        {"info", &ColorTokens::info, 0x2263C9, 0x6BA5F5},
        {"mutedForeground", &ColorTokens::mutedForeground, 0x5C5F66, 0x9CA0A6},
        {"accentForeground", &ColorTokens::accentForeground, 0xC9201A, 0xFF8A85},
        {"successForeground", &ColorTokens::successForeground, 0xFFFFFF, 0x052E16},
        {"warningForeground", &ColorTokens::warningForeground, 0xFFFFFF, 0x2A1D00},
        {"input", &ColorTokens::input, 0xD6D8DB, 0x34363B},
        {"palette5", &ColorTokens::palette5, 0x7A5EA8, 0xB39DDB},
    };
    for (const auto &c : cases) {
        // The table holds no alpha, so opaque alpha is added before comparing; a translucent token
        // fails too.
        EXPECT_EQ((ColorTokens::light().*c.token).rgba(), 0xFF000000u | c.light) << c.name;
        EXPECT_EQ((ColorTokens::dark().*c.token).rgba(), 0xFF000000u | c.dark) << c.name;
    }
}

// The blend the theme promises: 12 % of the way from base to color, opaque.
void expectTwelvePercent(const QColor &actual, const QColor &color, const QColor &base, const char *what)
{
    EXPECT_EQ(actual.alpha(), 255) << what;
    // Left unrounded on purpose, so the check does not depend on how the blend rounds.
    auto expected = [](int c, int b) { return b + (c - b) * 0.12; };
    // One step of tolerance per channel allows for rounding either way.
    EXPECT_LE(std::abs(actual.red() - expected(color.red(), base.red())), 1.0) << what;
    EXPECT_LE(std::abs(actual.green() - expected(color.green(), base.green())), 1.0) << what;
    EXPECT_LE(std::abs(actual.blue() - expected(color.blue(), base.blue())), 1.0) << what;
}

TEST(AppColors, TintsAndContainersLieTwelvePercentFromTheirBase)
{
    // The braces hold both themes for the whole loop, so the references taken inside stay valid.
    for (const AppTheme &theme : {BrandThemeMaterialX::light(), BrandThemeMaterialX::dark()}) {
        const ColorTokens &k = theme.tokens;
        const AppColors &colors = theme.colors;
        // Tints are laid over the card colour, since they are drawn on cards.
        expectTwelvePercent(colors.primaryTint(), k.primary, k.card, "primaryTint");
        expectTwelvePercent(colors.successTint(), k.success, k.card, "successTint");
        expectTwelvePercent(colors.warningTint(), k.warning, k.card, "warningTint");
        expectTwelvePercent(colors.infoTint(), k.info, k.card, "infoTint");
        // tintOf takes any colour; destructive has no named tint among those above.
        expectTwelvePercent(colors.tintOf(k.destructive), k.destructive, k.card, "tintOf(destructive)");
        // Containers use the same share but start from the page background, so in the light theme
        // they differ from the tints.
        expectTwelvePercent(theme.scheme.primaryContainer, k.primary, k.background, "primaryContainer");
        expectTwelvePercent(theme.scheme.secondaryContainer, k.secondary, k.background, "secondaryContainer");
        expectTwelvePercent(theme.scheme.tertiaryContainer, k.accent, k.background, "tertiaryContainer");
        expectTwelvePercent(theme.scheme.errorContainer, k.destructive, k.background, "errorContainer");
        expectTwelvePercent(theme.components.navigationBar.indicator, k.primary, k.background, "navigation indicator");
    }
}

TEST(AppColors, ReferenceTintsAndTheirDifferentBases)
{
    // Equal to within one step in red, green and blue; alpha is not looked at.
    auto near = [](const QColor &c, QRgb expected) {
        const QColor e = QColor::fromRgb(expected);
        return std::abs(c.red() - e.red()) <= 1 && std::abs(c.green() - e.green()) <= 1 &&
               std::abs(c.blue() - e.blue()) <= 1;
    };
    const AppTheme light = BrandThemeMaterialX::light();
    const AppTheme dark = BrandThemeMaterialX::dark();
    // Primary C41F19 over the white card: red 255 - 59 * 0.12 = 247.92, green 255 - 224 * 0.12 =
    // 228.12 and blue 255 - 230 * 0.12 = 227.4, which round to F8, E4, E3.
    EXPECT_TRUE(near(light.colors.primaryTint(), 0xF8E4E3)) << light.colors.primaryTint().name().toStdString();
    // Over FAFAFA the red is 250 - 54 * 0.12 = 243.52, so F4 where the tint has F8.
    EXPECT_TRUE(near(light.scheme.primaryContainer, 0xF4E0DF)) << light.scheme.primaryContainer.name().toStdString();
    EXPECT_TRUE(near(light.colors.successTint(), 0xE4EEEA));
    EXPECT_TRUE(near(light.colors.infoTint(), 0xE4ECF9));
    // In the dark theme the blend brightens: red goes from 28 toward 234 and lands on 52.72, which
    // is 35 in hex.
    EXPECT_TRUE(near(dark.colors.primaryTint(), 0x352629));
    EXPECT_TRUE(near(dark.scheme.primaryContainer, 0x2D1E20));
    // Over FAFAFA and over FFFFFF the same 12 % lands on different colours.
    EXPECT_NE(light.colors.primaryTint(), light.scheme.primaryContainer);
}

TEST(ColorScheme, RolesFollowTheTokens)
{
    for (const AppTheme &t : {BrandThemeMaterialX::light(), BrandThemeMaterialX::dark()}) {
        const ColorTokens &k = t.tokens;
        const ColorScheme &s = t.scheme;
        // Each pair is a scheme role and the token it must equal. Several roles share one token,
        // such as surface and surfaceContainerLowest, so changing a token moves all the roles
        // listed with it.
        const std::pair<QColor, QColor> roles[] = {
            {s.primary, k.primary},
            {s.onPrimary, k.primaryForeground},
            {s.onPrimaryContainer, k.primary},
            {s.onSecondaryContainer, k.secondaryForeground},
            {s.tertiary, k.accent},
            {s.onTertiary, k.accentForeground},
            {s.onTertiaryContainer, k.accent},
            {s.error, k.destructive},
            {s.onErrorContainer, k.destructive},
            {s.surface, k.background},
            {s.onSurface, k.foreground},
            {s.surfaceContainerLowest, k.background},
            {s.surfaceContainerLow, k.card},
            {s.surfaceContainer, k.card},
            {s.surfaceContainerHigh, k.popover},
            {s.surfaceContainerHighest, k.muted},
            {s.onSurfaceVariant, k.mutedForeground},
            {s.outline, k.border},
            {s.outlineVariant, k.input},
            {s.inverseSurface, k.foreground},
            {s.onInverseSurface, k.background},
            {s.inversePrimary, k.primary},
        };
        for (const auto &[role, token] : roles)
            EXPECT_EQ(role, token);
        // Black at 138 of 255, about 54 % opaque.
        EXPECT_EQ(s.scrim, QColor(0, 0, 0, 138));
        EXPECT_EQ(s.shadow, QColor(0, 0, 0));
        // A fully transparent tint leaves surfaces in their own colour; only the alpha matters
        // here.
        EXPECT_EQ(s.surfaceTint.alpha(), 0);
        EXPECT_EQ(t.pageBackground, k.background);
        EXPECT_EQ(t.divider, k.border);
    }
    // The theme and its scheme each carry a brightness, and both are read by their own field.
    EXPECT_EQ(BrandThemeMaterialX::dark().brightness, Brightness::dark);
    EXPECT_EQ(BrandThemeMaterialX::light().scheme.brightness, Brightness::light);
}

// The contrast ratio of two opaque colours as accessibility guidelines define it: the lighter's
// relative luminance plus 0.05 over the darker's.
double contrast(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        // Undoes the sRGB curve: dark values lie on a straight piece, the rest on a power curve,
        // and 1 maps to 1.
        auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        // The weights add up to 1, so white has luminance 1 and black 0. Green counts most, as the
        // eye is most sensitive to it.
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger first makes the order of the arguments irrelevant. The result runs from 1
    // for equal colours to 1.05 / 0.05 = 21 for black and white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every text colour the theme gives over every surface it is drawn on reads at 4.5:1 or more, in
// both themes: body and muted text, coloured texts (links and text buttons, errors, statuses) on
// the surfaces and on their own tints, labels on filled buttons and badges, the snack bar's text.
TEST(ColorTokens, EveryTextReadsAtFourAndAHalfToOne)
{
    for (const AppTheme &t : {BrandThemeMaterialX::light(), BrandThemeMaterialX::dark()}) {
        const ColorTokens &k = t.tokens;
        const ComponentStyles &c = t.components;
        const bool dark = t.brightness == Brightness::dark;
        // The two names only serve the failure message; the colours are what is measured.
        struct Pair {
            QString text, on;
            QColor foreground, background;
        };
        // Pairs are collected first and measured in one loop at the end, so a new combination only
        // needs a row in one of the tables. Each theme gives 52 + 15 + 13 + 9 = 89 pairs.
        std::vector<Pair> pairs;
        const std::pair<const char *, QColor> surfaces[] = {
            {"background", k.background}, {"card", k.card}, {"popover", k.popover}, {"muted", k.muted}};
        // Each text is paired with each of the four surfaces, 13 * 4 = 52 pairs, so a text added
        // here has to read on all four. The component colours are listed beside the tokens because
        // a component may be given a colour of its own.
        const std::pair<const char *, QColor> texts[] = {
            {"foreground", k.foreground}, {"mutedForeground", k.mutedForeground}, {"primary", k.primary},
            {"destructive", k.destructive}, {"success", k.success}, {"warning", k.warning}, {"info", k.info},
            {"accentForeground", k.accentForeground}, {"textButton", c.textButton.foreground},
            {"outlinedButton", c.outlinedButton.foreground}, {"selectedTab", c.tabBar.selectedLabel},
            {"unselectedTab", c.tabBar.unselectedLabel}, {"fieldLabel", c.field.label.color}};
        for (const auto &[textName, text] : texts)
            for (const auto &[surfaceName, surface] : surfaces)
                pairs.push_back({textName, surfaceName, text, surface});
        const std::pair<const char *, QColor> tinted[] = {{"primary", k.primary}, {"destructive", k.destructive},
                                                          {"success", k.success}, {"warning", k.warning},
                                                          {"info", k.info}};
        for (const auto &[name, colour] : tinted) {
            // A colour on its own tint is the tight case: the tint moves the surface 12 % toward
            // the text and so lowers the contrast below that on the plain card.
            pairs.push_back({name, QStringLiteral("its tint"), colour, t.colors.tintOf(colour)});
            // The container starts from the background, not the card, so it is a different colour
            // and is measured separately.
            pairs.push_back({name, QStringLiteral("its container"), colour, containerOf(colour, k)});
            pairs.push_back({"foreground", QStringLiteral("%1's tint").arg(name), k.foreground, t.colors.tintOf(colour)});
        }
        // Pairs that belong together one to one; crossing them like the lists above would test
        // combinations such as a button's label on another button's fill.
        const Pair filled[] = {
            {"primaryForeground", "primary", k.primaryForeground, k.primary},
            {"filledButton", "filledButton", c.filledButton.foreground, c.filledButton.background},
            {"destructiveForeground", "destructive", k.destructiveForeground, k.destructive},
            {"successForeground", "success", k.successForeground, k.success},
            {"warningForeground", "warning", k.warningForeground, k.warning},
            {"infoForeground", "info", k.infoForeground, k.info},
            {"accentForeground", "accent", k.accentForeground, k.accent},
            {"secondaryForeground", "secondary", k.secondaryForeground, k.secondary},
            {"snackBar", "snackBar", c.snackBar.content.color, c.snackBar.background},
            {"chip", "chip", c.chip.label.color, c.chip.background},
            {"foreground", "primaryContainer", k.foreground, t.scheme.primaryContainer},
            {"navigationSelected", "navigationIndicator", c.navigationBar.selected, c.navigationBar.indicator},
            {"navigationUnselected", "navigationBar", c.navigationBar.unselected, c.navigationBar.background},
        };
        pairs.insert(pairs.end(), std::begin(filled), std::end(filled));
        // The palette the toolkit's own widgets draw with.
        const QPalette palette = paletteFor(t);
        // Text role first, then the role it is drawn on. Link appears twice because it is checked
        // on both the base and the window colour.
        const std::pair<QPalette::ColorRole, QPalette::ColorRole> roles[] = {
            {QPalette::WindowText, QPalette::Window},  {QPalette::Text, QPalette::Base},
            {QPalette::Text, QPalette::AlternateBase}, {QPalette::PlaceholderText, QPalette::Base},
            {QPalette::ButtonText, QPalette::Button},  {QPalette::HighlightedText, QPalette::Highlight},
            {QPalette::Link, QPalette::Base},          {QPalette::Link, QPalette::Window},
            {QPalette::ToolTipText, QPalette::ToolTipBase}};
        // Only the active colour group is measured. Roles are named by their enum number in the
        // message.
        for (const auto &[text, on] : roles)
            pairs.push_back({QStringLiteral("palette %1").arg(int(text)), QStringLiteral("palette %1").arg(int(on)),
                             palette.color(QPalette::Active, text), palette.color(QPalette::Active, on)});
        // A failed expectation does not stop the loop, so one run reports each pair that is too
        // weak, with its theme and both colours.
        for (const Pair &p : pairs)
            EXPECT_GE(contrast(p.foreground, p.background), 4.5)
                << (dark ? "dark: " : "light: ") << p.text.toStdString() << " on " << p.on.toStdString() << " ("
                << p.foreground.name().toStdString() << " on " << p.background.name().toStdString() << ")";
    }
}

// Checks the dark theme only: the sizes are written as literals, while the colours are compared
// with the theme's own tokens.
TEST(ComponentStyles, FieldOutlinesAndKeySizes)
{
    const AppTheme t = BrandThemeMaterialX::dark();
    const ComponentStyles &c = t.components;
    EXPECT_EQ(c.field.normal, (Outline{t.tokens.border, 1}));
    // Focus changes both the colour and the width, from 1 to 1.5 pixels.
    EXPECT_EQ(c.field.focused, (Outline{t.tokens.ring, 1.5}));
    EXPECT_EQ(c.field.error, (Outline{t.tokens.destructive, 1}));
    // Error and focus combine: the colour comes from the error and the width from the focus, so a
    // field in error still shows that it has the focus.
    EXPECT_EQ(c.field.focusedError, (Outline{t.tokens.destructive, 1.5}));
    EXPECT_EQ(c.field.contentPadding, QMarginsF(16, 14, 16, 14));
    // Fields, filled buttons and cards use 10, 12 and 16, the same values as the sm, md and lg
    // radii; the checkbox's 4 and the dialog's 20 are not steps of that scale.
    EXPECT_EQ(c.field.radius, 10);
    EXPECT_EQ(c.checkbox.edge, (Outline{t.tokens.input, 1.5}));
    EXPECT_EQ(c.checkbox.radius, 4);
    EXPECT_EQ(c.card.radius, 16);
    EXPECT_EQ(c.filledButton.radius, 12);
    EXPECT_EQ(c.filledButton.label.weight, 700);
    // A minimum, so a longer label can still widen the button.
    EXPECT_EQ(c.outlinedButton.minimumSize, QSizeF(64, 48));
    EXPECT_EQ(c.dialog.radius, 20);
    EXPECT_EQ(c.bottomSheet.topRadius, 20);
    EXPECT_EQ(c.navigationBar.height, 64);
    // The snack bar swaps the page's colours: the text colour becomes its background and the
    // background colour its text, so in the dark theme it is a light bar with dark text.
    EXPECT_EQ(c.snackBar.background, t.tokens.foreground);
    EXPECT_EQ(c.snackBar.content.color, t.tokens.background);
    EXPECT_EQ(c.snackBar.radius, 12);
}

} // namespace
} // namespace kuvra
