#pragma once

#include <functional>

class QApplication;

namespace kuvra {
class Messenger;
}

namespace kuvra::runner {

class AppHost;

// The app's start-up, given the host to build itself in. It runs once the plug-ins are
// registered, so its first channel call always finds them, and shows the window when it is
// ready to.
using AppEntry = std::function<void(AppHost &)>;

// Makes the main window, runs the entry (or shows the window empty without one) and the event loop. The program ends, with the loop's
// exit code, when its last window closes.
int run(QApplication &application, Messenger &messenger, const AppEntry &entry);

} // namespace kuvra::runner
