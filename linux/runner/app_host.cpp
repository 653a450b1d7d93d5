/*
 * Creates the host widget together with the plug-in registry it owns.
 */
#include "app_host.h"

namespace kuvra::runner {

AppHost::AppHost(Messenger &messenger, QWidget *parent) : QWidget(parent), registry_(messenger)
{
    setObjectName(QStringLiteral("appHost"));
}

} // namespace kuvra::runner
