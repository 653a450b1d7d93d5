#include "main_window.h"

#include "app_host.h"
#include "generated_plugins.h"

namespace kuvra::runner {

MainWindow::MainWindow(Messenger &messenger, QWidget *parent)
    : QMainWindow(parent), host_(new AppHost(messenger, this))
{
    setObjectName(QStringLiteral("mainWindow"));
    // Installing the content must not move or resize the window.
    const QRect frame = geometry();
    setCentralWidget(host_);
    setGeometry(frame);
    registerGeneratedPlugins(host_->registry());
}

} // namespace kuvra::runner
