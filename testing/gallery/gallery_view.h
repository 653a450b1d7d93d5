#pragma once

class QWidget;

namespace kuvra {

struct AppTheme;

// One column of the gallery drawn in theme: tokens, tints and containers, the type scale,
// toasts, the snack bar, the stock widgets the theme styles and the shared controls.
QWidget *buildGalleryColumn(const AppTheme &theme, const char *name);

// The light and the dark column side by side. Registers the app's fonts and style first.
QWidget *buildGallery();

} // namespace kuvra
