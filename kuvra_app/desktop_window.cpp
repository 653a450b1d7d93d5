#include "desktop_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace kuvra {

void configureDesktopWindow(KuvraMode, QWidget *window)
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    window->setMinimumSize(desktopWindowMinimum);
    window->resize(desktopWindowSize);
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, desktopWindowSize, screen->availableGeometry()));
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace kuvra
