/*
 * Checks that themes and their parts interpolate correctly: t of 0 and 1 must give back the two
 * sides exactly, a missing other side must leave the value alone, and values between must be
 * rounded per channel. It also pins the gradient and shadows that AppEffects derives from two
 * colours. The last test runs the mixing through a whole AppTheme.
 */
#include "theme/material/app_theme.h"
#include "theme/material/brand.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

TEST(Lerp, EndsGiveEachSide)
{
    const ColorTokens &light = ColorTokens::light();
    const ColorTokens &dark = ColorTokens::dark();
    // Exact equality is meant: with t at 0 or 1 the channel sums are whole numbers, so rounding
    // changes nothing.
    EXPECT_EQ(light.lerp(dark, 0), light);
    EXPECT_EQ(light.lerp(dark, 1), dark);

    const SpacingScale a;
    // Eight distinct values, so two steps swapped inside lerp would show.
    const SpacingScale b{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(a.lerp(b, 0), a);
    EXPECT_EQ(a.lerp(b, 1), b);
    // From 40 toward 8, half of -32 is -16, which leaves 24.
    EXPECT_DOUBLE_EQ(a.lerp(b, 0.5).xxxl, 24);

    const RadiusScale r;
    const RadiusScale s{0, 0, 0, 0};
    EXPECT_EQ(r.lerp(s, 0), r);
    EXPECT_EQ(r.lerp(s, 1), s);
    // From 16 toward 0, a quarter of the way is 12.
    EXPECT_DOUBLE_EQ(r.lerp(s, 0.25).lg, 12);

    const AppTheme lt = BrandThemeMaterialX::light();
    const AppTheme dt = BrandThemeMaterialX::dark();
    EXPECT_EQ(lt.colors.lerp(&dt.colors, 0), lt.colors);
    EXPECT_EQ(lt.colors.lerp(&dt.colors, 1), dt.colors);
    EXPECT_EQ(lt.effects.lerp(&dt.effects, 0), lt.effects);
    EXPECT_EQ(lt.effects.lerp(&dt.effects, 1), dt.effects);
    const AppMetrics m{a, r};
    const AppMetrics n{b, s};
    EXPECT_EQ(m.lerp(&n, 0), m);
    EXPECT_EQ(m.lerp(&n, 1), n);
}

TEST(Lerp, AgainstAMissingExtensionKeepsThisOne)
{
    const AppTheme t = BrandThemeMaterialX::dark();
    // With no other side, 0.7 must have no effect at all; a mix toward some default would move the
    // values.
    EXPECT_EQ(t.colors.lerp(nullptr, 0.7), t.colors);
    EXPECT_EQ(t.effects.lerp(nullptr, 0.7), t.effects);
    EXPECT_EQ(t.metrics.lerp(nullptr, 0.7), t.metrics);
}

TEST(Lerp, ColoursMoveChannelByChannelIncludingAlpha)
{
    // The alpha goes from 0 to 200 and must reach 100 like the other channels, not jump to opaque.
    EXPECT_EQ(lerpColor(QColor(0, 100, 200, 0), QColor(100, 200, 0, 200), 0.5), QColor(50, 150, 100, 100));
    // Red is 250 - 115.5 = 134.5, rounded up to 135; blue is 250 - 114 = 136.
    const ColorTokens half = ColorTokens::light().lerp(ColorTokens::dark(), 0.5);
    // FA toward 13, 14 and 16: halves of -231, -230 and -228.
    EXPECT_EQ(half.background, QColor(135, 135, 136));
}

TEST(AppEffects, GradientAndShadows)
{
    const AppEffects e = AppEffects::fromColors(QColor(0x17181A), QColor(0xC9201A));
    ASSERT_EQ(e.brandGradient.colors.size(), 2);
    EXPECT_EQ(e.brandGradient.colors[0], QColor(0xC9201A));
    // 20 % black over C9 20 1A.
    EXPECT_EQ(e.brandGradient.colors[1], QColor(qRound(0xC9 * 0.8), qRound(0x20 * 0.8), qRound(0x1A * 0.8)));
    EXPECT_EQ(e.brandGradient.begin, QPointF(0, 0));
    EXPECT_EQ(e.brandGradient.end, QPointF(1, 1));
    ASSERT_EQ(e.raisedShadow.size(), 1);
    EXPECT_EQ(e.raisedShadow[0].offset, QPointF(0, 8));
    EXPECT_EQ(e.raisedShadow[0].blurRadius, 24);
    // 0.10 * 255 is 25.5 and rounds to 26; the softer shadow's 15.3 rounds to 15.
    EXPECT_EQ(e.raisedShadow[0].color.alpha(), qRound(0.10 * 255));
    EXPECT_EQ(e.softShadow[0].offset, QPointF(0, 2));
    EXPECT_EQ(e.softShadow[0].blurRadius, 12);
    EXPECT_EQ(e.softShadow[0].color.alpha(), qRound(0.06 * 255));
}

TEST(AppTheme, LerpMovesRolesAndEndsOnTheOtherTheme)
{
    const AppTheme lt = BrandThemeMaterialX::light();
    const AppTheme dt = BrandThemeMaterialX::dark();
    const AppTheme end = lt.lerp(dt, 1);
    EXPECT_EQ(end.tokens, dt.tokens);
    EXPECT_EQ(end.scheme, dt.scheme);
    EXPECT_EQ(end.textTheme, dt.textTheme);
    const AppTheme mid = lt.lerp(dt, 0.5);
    // Strict bounds on both sides, so a mix that simply returned either theme would fail.
    EXPECT_LT(mid.scheme.surface.lightness(), lt.scheme.surface.lightness());
    EXPECT_GT(mid.scheme.surface.lightness(), dt.scheme.surface.lightness());
}

} // namespace
} // namespace kuvra
