#include "theme/material/app_fonts.h"
#include "theme/material/appearance.h"
#include "theme/material/theme_context.h"
#include "theme/material/theme_controller.h"

#include "support/run_task.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QWidget>
#include <gtest/gtest.h>

namespace kuvra {
namespace {

class FakeAppearance final : public AppearanceSource {
public:
    bool prefersDark() const override { return dark; }
    void set(bool value)
    {
        // Stored before the signal: the controller asks prefersDark again inside its slot, and
        // would otherwise read the old value.
        dark = value;
        emit changed();
    }
    bool dark = false;
};

TEST(ThemeController, TillStaysLightWhenTheDesktopIsDark)
{
    FakeAppearance desktop;
    // Written directly, without a signal, so the controller meets a dark desktop in its
    // constructor.
    desktop.dark = true;
    ThemeController till(ThemeMode::alwaysLight, &desktop);
    EXPECT_EQ(till.current().brightness, Brightness::light);
    // Both calls emit a change, yet the wanted brightness stays light, so no animation may start.
    desktop.set(false);
    desktop.set(true);
    EXPECT_FALSE(till.animating());
    EXPECT_EQ(till.current().tokens, ColorTokens::light());
}

TEST(ThemeController, PersonModeFollowsTheDesktopThroughAnAnimation)
{
    FakeAppearance desktop;
    ThemeController person(ThemeMode::followSystem, &desktop);
    // Without this the controller would still animate its own theme but leave the application
    // alone, and the palette and style sheet checks below would fail.
    person.install();
    EXPECT_EQ(person.current().tokens, ColorTokens::light());
    int frames = 0;
    QObject::connect(&person, &ThemeController::themeChanged, [&] { ++frames; });

    desktop.set(true);
    // The slot runs inside set, so the target is dark at once while the current theme still has to
    // move there.
    EXPECT_EQ(person.target(), Brightness::dark);
    EXPECT_TRUE(person.animating());
    // The animation is driven by timers and only advances while events are processed.
    ASSERT_TRUE(testing::spinUntil([&] { return !person.animating(); }));
    // More than one signal proves there were frames in between, not just the final one.
    EXPECT_GT(frames, 1);
    EXPECT_EQ(person.current().tokens, ColorTokens::dark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), ColorTokens::dark().background);
    // The style sheet is rebuilt only when the change ends, so finding the dark primary shows that
    // finish ran.
    EXPECT_TRUE(qApp->styleSheet().contains(ColorTokens::dark().primary.name()));

    // Widgets without a scope of their own draw in the app's theme.
    QWidget plain;
    EXPECT_EQ(appThemeOf(&plain).brightness, Brightness::dark);

    desktop.set(false);
    ASSERT_TRUE(testing::spinUntil([&] { return !person.animating(); }));
    EXPECT_EQ(person.current().tokens, ColorTokens::light());
    // The sheet belongs to the application, not the controller, and would restyle widgets in later
    // tests.
    qApp->setStyleSheet(QString());
}

TEST(AppFonts, FamiliesAreRegistered)
{
    const AppFonts fonts = registerAppFonts();
    EXPECT_TRUE(fonts.manrope);
    EXPECT_TRUE(fonts.materialIcons);
    // The interface font comes from the setup script; without it the fallback stands in.
    if (QFile::exists(appFontsDirectory() + "/ibm-plex-sans/ibm-plex-sans-latin-400-normal.woff2")) {
        EXPECT_TRUE(fonts.ibmPlexSans);
    }
    // Either the real family is present or a substitute is registered under its name; with
    // neither, the toolkit would choose a font by itself.
    EXPECT_TRUE(QFontDatabase::hasFamily(kTextFamily) || !QFont::substitutes(kTextFamily).isEmpty());
}

} // namespace
} // namespace kuvra
