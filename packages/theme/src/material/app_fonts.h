#pragma once

#include <QFont>
#include <QString>

namespace kuvra {

// Which of the app's font families can be drawn; a missing one falls back to a system sans.
struct AppFonts {
    bool manrope = false;
    bool ibmPlexSans = false;
    bool materialIcons = false;
};

// Registers Manrope, IBM Plex Sans and the Material Icons font with the application once; later
// calls answer the first result. Needs a QGuiApplication.
AppFonts registerAppFonts();

// Where the IBM Plex Sans files are looked for: $KUVRA_FONTS_DIR, else the source tree's
// third_party/fonts.
QString appFontsDirectory();

inline const QString kIconFamily = QStringLiteral("Material Icons");

// Code points of the icon font's glyphs used by the shared controls.
namespace icons {
inline constexpr char16_t check = 0xE5CA;
inline constexpr char16_t close = 0xE5CD;
inline constexpr char16_t warning = 0xE002;
inline constexpr char16_t info = 0xE88E;
inline constexpr char16_t infoOutline = 0xE88F;
inline constexpr char16_t chevronRight = 0xE5CC;
} // namespace icons

// The icon font at the given size in logical pixels.
QFont iconFont(double pixels);

} // namespace kuvra
