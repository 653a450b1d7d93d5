#pragma once

#include <QString>

class QWidget;

namespace kuvra {

// Where the app shows itself: the main window's content. Each mode's app is shown here as the
// whole app and replaces the one shown before, which is deleted once the event loop runs.
class AppStage {
public:
    static void setHost(QWidget *host);
    static QWidget *host();

    // Shows app as the whole content of the host and takes the window's title from it.
    static void show(QWidget *app);
    // Takes the app shown down, leaving the host empty.
    static void clear();
    static QWidget *current();

    // Installs the app's theme, always light, unless the app has one. The till is always light;
    // so is everything else shown until the person workspace brings its own.
    static void useLightTheme();
    // Replaces the app's theme by one that follows the desktop's light or dark appearance.
    static void useSystemTheme();

    // Shows a plain page with the failure's text in place of the app, logs it, and makes sure
    // the window is on screen.
    static void showFailure(const QString &text);
};

} // namespace kuvra
