#include "runner.h"

#include "main_window.h"

#include <QApplication>

namespace kuvra::runner {

int run(QApplication &application, Messenger &messenger, const AppEntry &entry)
{
    application.setQuitOnLastWindowClosed(true);
    MainWindow window(messenger);
    // The app sizes and shows its window itself once it knows its mode; without an app the
    // window is shown empty.
    if (entry)
        entry(window.host());
    else
        window.show();
    return application.exec();
}

} // namespace kuvra::runner
