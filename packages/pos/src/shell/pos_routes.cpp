/*
 * Keeps the till on the page its state calls for: posRedirect checks that the path is in the route
 * table, works out the one page allowed now and compares the two.
 */
#include "pos/shell/pos_routes.h"

#include <algorithm>

namespace kuvra {
namespace {

const QString devicePath = QStringLiteral("/pos/device");
const QString pinPath = QStringLiteral("/pos/pin");
const QString sessionPath = QStringLiteral("/pos/session");
const QString registerPath = QStringLiteral("/pos");

// Returns references to the constants above, so they stay valid after the call.
const QString &pathOf(PosStage stage)
{
    switch (stage) {
    case PosStage::enterPin:
        return pinPath;
    case PosStage::openShift:
        return sessionPath;
    case PosStage::ready:
        return registerPath;
    }
    // Reached only by a value outside the enumerators; it falls back to the PIN page.
    return pinPath;
}

} // namespace

const QList<PosRoute> &posRoutes()
{
    static const QList<PosRoute> routes{
        {devicePath, QStringLiteral("pos-device"), PosScreen::deviceGate},
        {pinPath, QStringLiteral("pos-pin"), PosScreen::pin},
        {sessionPath, QStringLiteral("pos-session"), PosScreen::openShift},
        {registerPath, QStringLiteral("pos-register"), PosScreen::register_},
    };
    return routes;
}

std::optional<QString> posRedirect(const PosSession &session, const QString &path, bool deviceReady)
{
    const bool ours = std::any_of(posRoutes().begin(), posRoutes().end(),
                                  [&path](const PosRoute &route) { return route.path == path; });
    if (!ours)
        return std::nullopt;
    const QString &target = deviceReady ? pathOf(session.stage()) : devicePath;
    // None once the target is reached, or the router would be sent to the same page again and
    // again.
    if (path == target)
        return std::nullopt;
    return target;
}

} // namespace kuvra
