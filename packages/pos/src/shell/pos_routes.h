#pragma once

#include "pos/application/pos_session.h"

#include <QList>
#include <QString>

#include <optional>

namespace kuvra {

enum class PosScreen { deviceGate, pin, openShift, register_ };

struct PosRoute {
    QString path;
    QString name;
    PosScreen screen;
};

// "/pos/device", "/pos/pin", "/pos/session" and "/pos", in this order.
const QList<PosRoute> &posRoutes();

// Where the till's router goes instead of path, or none to stay: paths outside the module's
// four are left alone; a device that is not ready goes to the device gate; a ready one goes to
// the screen of the session's stage.
std::optional<QString> posRedirect(const PosSession &session, const QString &path, bool deviceReady);

} // namespace kuvra
