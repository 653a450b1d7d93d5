#pragma once

#include "theme/material/app_theme.h"

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

namespace kuvra {

class AppearanceSource;

// Person mode follows the desktop's appearance; the till always shows the light theme.
enum class ThemeMode { followSystem, alwaysLight };

// The app's theme: chooses light or dark, moves between them over 200 ms (linear) when the
// desktop's appearance changes, and installs the result on the application (style, palette,
// font, style sheet). One per app; widgets reach it through appThemeOf.
class ThemeController final : public QObject {
    Q_OBJECT
public:
    // appearance may be null: the light theme then.
    ThemeController(ThemeMode mode, AppearanceSource *appearance, QObject *parent = nullptr);
    ~ThemeController() override;

    static ThemeController *instance();

    const AppTheme &current() const { return current_; }
    // The brightness the app shows or is moving to.
    Brightness target() const { return target_; }
    bool animating() const { return animation_.state() == QAbstractAnimation::Running; }

    // Puts the current theme on the application. Needs a QApplication.
    void install();

signals:
    // Every frame of a change, and once more at its end.
    void themeChanged();

private:
    Brightness wanted() const;
    void follow();
    void showFrame(double t);
    void applyPalette();
    void finish();

    ThemeMode mode_;
    QPointer<AppearanceSource> appearance_;
    AppTheme light_;
    AppTheme dark_;
    AppTheme from_;
    AppTheme current_;
    Brightness target_;
    bool installed_ = false;
    QVariantAnimation animation_;
};

} // namespace kuvra
