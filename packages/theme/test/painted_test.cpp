/*
 * Renders real widgets into images and compares single pixels with the theme's component styles
 * and tokens, once for the light and once for the dark theme. SetUp installs AppStyle on the
 * application if needed and applies the theme under test to a fresh host widget; the tests then
 * add children to that host, so they inherit its scope. Sample points are picked where the colour
 * is known exactly, away from corners, text and blended edges.
 */
#include "theme/material/app_style.h"
#include "theme/material/brand.h"
#include "theme/material/palette.h"
#include "theme/material/theme_context.h"

#include "sync/errors.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOption>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace kuvra {
namespace {

class Painted : public ::testing::TestWithParam<Brightness> {
protected:
    void SetUp() override
    {
        // The style is application-wide and stays in place between tests, so it is created only
        // when another style is active.
        if (!qobject_cast<AppStyle *>(QApplication::style()))
            QApplication::setStyle(new AppStyle);
        // The theme member is kept because tests take their expected colours from it, the same
        // object that was applied to the host.
        theme = GetParam() == Brightness::dark ? BrandThemeMaterialX::dark() : BrandThemeMaterialX::light();
        host = std::make_unique<QWidget>();
        host->resize(320, 200);
        applyTheme(host.get(), theme);
    }

    QImage grab(QWidget *w) { return w->grab().toImage(); }

    AppTheme theme;
    std::unique_ptr<QWidget> host;
};

TEST_P(Painted, LineEditOutlineFollowsFocusAndError)
{
    auto *layout = new QVBoxLayout(host.get());
    auto *plain = new QLineEdit(host.get());
    auto *focused = new QLineEdit(host.get());
    auto *error = new QLineEdit(host.get());
    // The error look is chosen through a dynamic property. It is set before the widget is first
    // shown, so the first polish already sees it.
    error->setProperty("error", true);
    for (auto *e : {plain, focused, error})
        layout->addWidget(e);
    host->show();
    QApplication::setActiveWindow(host.get());
    // A widget only gets keyboard focus in an active window, so the wait has to come before
    // setFocus and the focus check.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    focused->setFocus();
    ASSERT_TRUE(focused->hasFocus());

    const ComponentStyles::Field &f = theme.components.field;
    const QImage p = grab(plain);
    // Halfway down, the left edge is straight, clear of the rounded corners.
    const int midY = p.height() / 2;
    // Pixel 0 is wholly outline; pixel 1 is fill for a 1-pixel edge and half ring for 1.5.
    EXPECT_EQ(p.pixelColor(0, midY), f.normal.color);
    EXPECT_EQ(p.pixelColor(1, midY), f.fill);
    // The fields are empty, so a point in the upper middle shows fill and no text.
    EXPECT_EQ(p.pixelColor(p.width() / 2, midY / 2), f.fill);

    const QImage q = grab(focused);
    EXPECT_EQ(q.pixelColor(0, midY), f.focused.color);
    // A 1.5-pixel ring covers half of this pixel, so its colour is a blend. Only its difference
    // from both the fill and the ring colour is checked, as the exact blend depends on
    // antialiasing.
    const QColor half = q.pixelColor(1, midY);
    EXPECT_NE(half, f.fill);
    EXPECT_NE(half, f.focused.color);

    const QImage e = grab(error);
    EXPECT_EQ(e.pixelColor(0, midY), f.error.color);
    // The field in error has no focus, so its outline is 1 pixel wide and the fill begins at pixel
    // 1.
    EXPECT_EQ(e.pixelColor(1, midY), f.fill);
    // 14 pixels of padding above and below plus at least 14 for the line of text: 42 or more.
    EXPECT_GE(plain->sizeHint().height(), 14 * 2 + 14);
}

TEST_P(Painted, CheckBoxIndicator)
{
    auto *box = new QCheckBox(host.get());
    const ComponentStyles::Checkbox &style = theme.components.checkbox;
    // Draws the indicator alone into a transparent image, so the box never has to be shown.
    // initFrom copies the widget's rectangle and state, so both are overwritten after it.
    auto paint = [&](QStyle::State state) {
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionButton option;
        option.initFrom(box);
        option.rect = image.rect();
        option.state = QStyle::State_Enabled | state;
        box->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, box);
        return image;
    };
    // An 18-pixel box centred in 24: its edge runs along x = 3.
    const QImage off = paint(QStyle::State_Off);
    EXPECT_EQ(off.pixelColor(3, 12), style.edge.color);
    // The unchecked box has no fill: its centre keeps the image's transparency.
    EXPECT_EQ(off.pixelColor(12, 12).alpha(), 0);
    const QImage on = paint(QStyle::State_On);
    // This point is inside the box but off the tick, so it shows plain fill; the next one lies on
    // the tick's stroke.
    EXPECT_EQ(on.pixelColor(4, 5), style.fillChecked);
    EXPECT_EQ(on.pixelColor(10, 15), style.check);
}

TEST_P(Painted, PaletteCarriesTheRoles)
{
    const QPalette p = paletteFor(theme);
    const ColorTokens &k = theme.tokens;
    EXPECT_EQ(p.color(QPalette::Window), k.background);
    EXPECT_EQ(p.color(QPalette::WindowText), k.foreground);
    EXPECT_EQ(p.color(QPalette::Base), k.card);
    EXPECT_EQ(p.color(QPalette::Highlight), k.primary);
    EXPECT_EQ(p.color(QPalette::PlaceholderText), k.mutedForeground);
    EXPECT_EQ(p.color(QPalette::ToolTipBase), k.foreground);
    // Disabled text takes the muted colour, which the default colour group would not show, so the
    // group is named.
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), k.mutedForeground);
    EXPECT_EQ(host->palette().color(QPalette::Window), k.background);
    // The palette checks only prove the roles are set; this one proves that the background is
    // really painted with them.
    const QImage image = grab(host.get());
    EXPECT_EQ(image.pixelColor(5, 5), k.background);
}

TEST_P(Painted, ScopedThemeIsFoundFromAnyDescendant)
{
    auto *inner = new QWidget(host.get());
    // The leaf sits two levels below the host, so the lookup has to climb past a parent without a
    // scope.
    auto *leaf = new QWidget(inner);
    EXPECT_EQ(appThemeOf(leaf).tokens, theme.tokens);
    EXPECT_EQ(AppThemeContextX::radii(leaf).lg, 16);
    EXPECT_EQ(AppThemeContextX::appColors(leaf).tokens().primary, theme.tokens.primary);
    QWidget orphan;
    // This throws only while no ThemeController exists, since the lookup falls back to one. A
    // controller left alive by another test in the same program would break it.
    EXPECT_THROW(appThemeOf(&orphan), StateError);
}

// The generator turns the parameter into a readable test name suffix, light or dark, in place of
// an index.
INSTANTIATE_TEST_SUITE_P(BothThemes, Painted, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &param) { return param.param == Brightness::dark ? "dark" : "light"; });

} // namespace
} // namespace kuvra
