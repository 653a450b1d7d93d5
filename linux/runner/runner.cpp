#include "runner.h"

#include "main_window.h"

#include <QApplication>

namespace kuvra::runner {

int run(QApplication &application, Messenger &messenger, const AppEntry &entry)
{
    application.setQuitOnLastWindowClosed(true);
    MainWindow window(messenger);
    if (entry)
        entry(window.host());
    window.show();
    return application.exec();
}

} // namespace kuvra::runner
