#include "runner/app_host.h"
#include "runner/runner.h"

#include "kuvra_app/main.h"

#include "method_channel/messenger.h"
#include "sync/detach.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // The back office's web view shares GL contexts with the window; this must precede the app.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // Names the app's preferences and its data folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Kuvra"));
    QCoreApplication::setApplicationName(QStringLiteral("Kuvra Work"));
    const kuvra::runner::AppEntry entry = [](kuvra::runner::AppHost &host) {
        kuvra::detach(kuvra::kuvraMain(&host), "Kuvra Work start-up");
    };
    return kuvra::runner::run(application, kuvra::Messenger::standard(), entry);
}
