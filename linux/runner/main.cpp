#include "runner/app_host.h"
#include "runner/runner.h"

#include "kuvra_app/main.h"
#include "kuvra_app/person/link_inbox.h"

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
    // "kuvra-work <link>" while the app runs hands the link to it and ends here.
    const kuvra::LinkStart links = kuvra::startLinkInbox(QCoreApplication::arguments());
    if (links.handedOver)
        return 0;
    kuvra::setAppLinks(links.inbox);
    const kuvra::runner::AppEntry entry = [](kuvra::runner::AppHost &host) {
        kuvra::detach(kuvra::kuvraMain(&host), "Kuvra Work start-up");
    };
    return kuvra::runner::run(application, kuvra::Messenger::standard(), entry);
}
