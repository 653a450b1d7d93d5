#pragma once

#include "theme/material/app_theme.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace kuvra::testing {

// A shown window drawn in the light or the dark theme, with the app's style and fonts.
class ThemedHost : public ::testing::TestWithParam<Brightness> {
protected:
    void SetUp() override;
    void TearDown() override { host.reset(); }

    // Puts w into the host below what it already shows and shows it: width wide when given
    // (as high as it then wants), else at its size hint unless sized already.
    void showInHost(QWidget *w, int width = 0);

    AppTheme theme;
    std::unique_ptr<QWidget> host;
};

AppTheme themeOf(Brightness brightness);
const char *brightnessName(const ::testing::TestParamInfo<Brightness> &info);

// What w shows on screen, its surroundings included.
QImage grabOf(QWidget *w);
// Sum of the channel differences.
int colorDistance(const QColor &a, const QColor &b);
// A translucent colour laid over an opaque one, as the screen shows it.
QColor blendOverForTest(const QColor &overlay, const QColor &base);
// The smallest distance to want of any pixel in area.
int nearestTo(const QImage &image, const QRect &area, const QColor &want);

} // namespace kuvra::testing

#define KUVRA_BOTH_THEMES(Suite) \
    INSTANTIATE_TEST_SUITE_P(BothThemes, Suite, ::testing::Values(kuvra::Brightness::light, kuvra::Brightness::dark), \
                             kuvra::testing::brightnessName)
