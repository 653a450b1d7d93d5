#pragma once

#include "theme/material/app_theme.h"

#include <QRectF>

class QPainter;
class QWidget;

namespace kuvra {

// The theme a shared control paints in. Controls paint even outside any theme scope (a stray
// widget in a test), in the light theme, rather than throw out of a paint event.
const AppTheme &controlTheme(const QWidget *widget);

// style at another size, its line height scaled with it, as text styles merge a new size.
TextStyle scaledTo(const TextStyle &style, double pixels);

// The hover, focus and press overlay drawn over a control: its foreground at alpha 0.08.
QColor overlayOf(const QColor &foreground);

// One glyph of the icon font, centred in box, pixels high.
void drawIcon(QPainter &painter, const QRectF &box, char16_t icon, const QColor &color, double pixels);

} // namespace kuvra

namespace kuvra {

// Puts opener's theme on an overlay it opens over its window (a sheet, a dialog) when opener
// draws in a theme of its own scope, so the overlay matches the control that opened it.
void carryTheme(const QWidget *opener, QWidget *overlay);

// Moves keyboard focus to the next (or previous) focusable widget inside root, wrapping around,
// so Tab stays inside a modal overlay. Answers false when root holds nothing focusable.
bool cycleFocusWithin(QWidget *root, bool next);

} // namespace kuvra
