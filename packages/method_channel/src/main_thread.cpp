/*
 * The application object is the receiver, so the event loop of its thread runs the work.
 */
#include "main_thread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

namespace kuvra {

void postToMainThread(std::function<void()> work)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        qWarning("No application object: work for the main thread is dropped");
        return;
    }
    // Queued even when asked from that same thread, so work never runs inside this call.
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

} // namespace kuvra
