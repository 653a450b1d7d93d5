#include "runner/app_host.h"
#include "runner/runner.h"

#include "kuvra_app/main.h"
#include "kuvra_app/person/link_inbox.h"

#include "method_channel/messenger.h"
#include "sync/allocator_setup.h"
#include "sync/detach.h"

#include <QApplication>

int main(int argc, char **argv)
{
    kuvra::setUpAllocator();
    // The back office's web view shares GL contexts with the window; this must precede the app.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // Names the app's preferences and its data folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Kuvra"));
    QCoreApplication::setApplicationName(QStringLiteral("Kuvra Work"));
    // A start while the app runs hands its link, or without one the wish to see the app, to the
    // running one and ends here: one Kuvra Work per user, so a till's database is opened once.
    const kuvra::LinkStart links = kuvra::startLinkInbox(QCoreApplication::arguments());
    if (links.handedOver)
        return 0;
    QObject::connect(links.inbox.get(), &kuvra::LinkInbox::forwardAsked, &application, &kuvra::bringForward);
    kuvra::setAppLinks(links.inbox);
    const kuvra::runner::AppEntry entry = [](kuvra::runner::AppHost &host) {
        kuvra::detach(kuvra::kuvraMain(&host), "Kuvra Work start-up");
    };
    return kuvra::runner::run(application, kuvra::Messenger::standard(), entry);
}
