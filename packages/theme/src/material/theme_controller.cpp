/*
 * Drives the application's theme from the desktop's appearance. A change signal leads to follow,
 * which picks a new target and starts the animation; its frames go through showFrame, which mixes
 * and sets only the palette, and finish lands on the exact theme and reinstalls the rest. The
 * target, the starting theme and the current theme are shared by these steps, so they must be
 * updated before the animation starts.
 */
#include "theme_controller.h"

#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"
#include "theme/material/appearance.h"
#include "theme/material/brand.h"
#include "theme/material/palette.h"
#include "theme/material/style_sheet.h"

#include <QApplication>

namespace kuvra {
namespace {
ThemeController *theInstance = nullptr;
constexpr int kChangeMs = 200;
} // namespace

ThemeController::ThemeController(ThemeMode mode, AppearanceSource *appearance, QObject *parent)
    : QObject(parent), mode_(mode), appearance_(appearance), light_(BrandThemeMaterialX::light()),
      dark_(BrandThemeMaterialX::dark())
{
    // The first theme is taken at once, without an animation.
    target_ = wanted();
    current_ = target_ == Brightness::dark ? dark_ : light_;
    from_ = current_;
    animation_.setDuration(kChangeMs);
    animation_.setEasingCurve(QEasingCurve::Linear);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &t) { showFrame(t.toDouble()); });
    connect(&animation_, &QVariantAnimation::finished, this, &ThemeController::finish);
    if (appearance_)
        connect(appearance_, &AppearanceSource::changed, this, &ThemeController::follow);
    theInstance = this;
}

ThemeController::~ThemeController()
{
    // A controller created later may have replaced this one, and its registration must survive.
    if (theInstance == this)
        theInstance = nullptr;
}

ThemeController *ThemeController::instance() { return theInstance; }

Brightness ThemeController::wanted() const
{
    // The pointer also turns null when the source is destroyed, which gives light from then on.
    if (mode_ == ThemeMode::alwaysLight || !appearance_)
        return Brightness::light;
    return appearance_->prefersDark() ? Brightness::dark : Brightness::light;
}

void ThemeController::install()
{
    registerAppFonts();
    installed_ = true;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // finish calls install again after a change, so an AppStyle already in place is kept.
    if (!qobject_cast<AppStyle *>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    applyPalette();
    QApplication::setFont(current_.textTheme.bodyMedium.font());
    qApp->setStyleSheet(styleSheetFor(current_));
}

void ThemeController::follow()
{
    const Brightness next = wanted();
    // A signal that leaves the wanted brightness as it was must not restart a running change.
    if (next == target_)
        return;
    target_ = next;
    // A change that arrives mid-way turns back from wherever the theme stands now.
    animation_.stop();
    from_ = current_;
    animation_.start();
}

void ThemeController::showFrame(double t)
{
    const AppTheme &to = target_ == Brightness::dark ? dark_ : light_;
    // Mixes from the fixed starting theme, not the last frame, so rounding does not pile up; at
    // 100 ms t is 0.5, halfway.
    current_ = from_.lerp(to, t);
    applyPalette();
    emit themeChanged();
}

void ThemeController::applyPalette()
{
    if (installed_ && qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setPalette(paletteFor(current_));
}

void ThemeController::finish()
{
    current_ = target_ == Brightness::dark ? dark_ : light_;
    // The style sheet is rebuilt once at the end: regenerating it on every frame re-polishes
    // every widget and is far too slow for an animation.
    if (installed_)
        install();
    emit themeChanged();
}

} // namespace kuvra
