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
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // On a smaller screen the window takes the room there is, down to its minimum, so its bottom
    // (where the screens keep their buttons) stays on the screen.
    const QSize size = screen ? desktopWindowSize.boundedTo(screen->availableGeometry().size()).expandedTo(desktopWindowMinimum)
                              : desktopWindowSize;
    window->resize(size);
    if (screen)
        window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, screen->availableGeometry()));
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace kuvra
