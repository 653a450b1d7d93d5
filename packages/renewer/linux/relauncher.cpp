#include "relauncher.h"

#include "method_channel/main_thread.h"

#include <QCoreApplication>
#include <QProcess>

namespace kuvra::renewer {

bool ProcessRelauncher::relaunch(const QString &program)
{
    // The process id and the program travel as arguments, never as part of the script's text.
    static const QString waitThenStart =
        QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\"");
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), waitThenStart, QStringLiteral("kuvra-relaunch"),
                                    QString::number(QCoreApplication::applicationPid()), program});
}

void ProcessRelauncher::quit()
{
    // Queued behind the answer already on its way to the app.
    postToMainThread([] { QCoreApplication::quit(); });
}

} // namespace kuvra::renewer
