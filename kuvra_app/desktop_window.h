#pragma once

#include "kuvra_app/mode.h"

#include <QSize>

class QWidget;

namespace kuvra {

inline constexpr QSize desktopWindowSize{1280, 800};
inline constexpr QSize desktopWindowMinimum{1000, 640};

// Brings window out of full-screen, maximised or minimised state, sizes it 1280 by 800 (or the
// screen's available room when that is smaller) with a minimum of 1000 by 640, centres it on its screen, shows it and gives it the focus. The same in
// both modes, and again on every start of a mode. The window keeps the window manager's title bar.
void configureDesktopWindow(KuvraMode mode, QWidget *window);

} // namespace kuvra
