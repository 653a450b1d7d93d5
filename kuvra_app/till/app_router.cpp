/*
 * Decides which till screen a path may show and builds the router that shows it. Paths from the
 * POS route table go through posRedirect, and other paths are sent to wherever that guard would
 * send the device gate. TillRouter reads the session and the device's readiness from the provider
 * container and joins their changes into one notifier, which it hands to the router it builds with
 * the same redirect rule.
 */
#include "app_router.h"

#include "kuvra_app/till/pin_screen.h"

#include "pos/application/pos_device_controller.h"
#include "pos/application/pos_session_controller.h"
#include "pos/presentation/pages/device_gate_page.h"
#include "pos/presentation/pages/open_session_page.h"
#include "pos/presentation/pages/pos_page.h"
#include "pos/shell/pos_routes.h"

#include "core/providers/provider_container.h"

#include <algorithm>

namespace kuvra {
namespace {

const QString devicePath = QStringLiteral("/pos/device");

// Matches the whole path exactly, so a longer path that merely starts with a listed route does not
// count.
bool isPosPath(const QString &path)
{
    return std::any_of(posRoutes().begin(), posRoutes().end(), [&path](const PosRoute &route) { return route.path == path; });
}

} // namespace

// An empty result leaves a listed path where it is. An unlisted path always gets a target: if the
// guard returns nothing for /pos/device, the answer is /pos/device itself.
std::optional<QString> tillRedirect(const PosSession &session, bool deviceReady, const QString &path)
{
    if (isPosPath(path))
        return posRedirect(session, path, deviceReady);
    // Where the guard would send the device gate is where the till belongs now.
    return posRedirect(session, devicePath, deviceReady).value_or(devicePath);
}

// The container must already be held by a shared_ptr, because shared_from_this is called on it
// here.
TillRouter::TillRouter(ProviderContainer &container)
    : container_(container.shared_from_this()), session_(container.read(posSessionProvider)),
      ready_(container.read(posDeviceReadyProvider)), refresh_(std::make_unique<RouterRefresh>())
{
    QObject::connect(session_.get(), &ChangeNotifier::changed, refresh_.get(), &ChangeNotifier::notifyListeners);
    QObject::connect(ready_.get(), &ChangeNotifier::changed, refresh_.get(), &ChangeNotifier::notifyListeners);
}

TillRouter::~TillRouter() { refresh_->dispose(); }

std::optional<QString> TillRouter::redirect(const QString &path) const
{
    return tillRedirect(*session_->session(), ready_->value(), path);
}

AppRouter *TillRouter::build(QWidget *parent) const
{
    // Screens are built later, when a route's builder runs, so each builder locks the container
    // then and gives an empty widget if it has gone.
    const std::weak_ptr<ProviderContainer> weak = container_;
    QList<AppRoute> routes;
    for (const PosRoute &route : posRoutes()) {
        const PosScreen screen = route.screen;
        routes.append({route.path, route.name, [weak, screen]() -> QWidget * {
                           const std::shared_ptr<ProviderContainer> container = weak.lock();
                           if (!container)
                               return new QWidget;
                           switch (screen) {
                           case PosScreen::deviceGate:
                               return new DeviceGatePage(*container);
                           case PosScreen::pin:
                               return new PinScreen(container);
                           case PosScreen::openShift:
                               return new OpenSessionPage(*container);
                           case PosScreen::register_:
                               return new PosPage(container);
                           }
                           return new QWidget;
                       }});
    }
    // The redirect holds what it reads, so the router widget may outlive this object.
    AppRedirect redirect = [session = session_, ready = ready_](const QString &path) {
        return tillRedirect(*session->session(), ready->value(), path);
    };
    auto *router = new AppRouter(routes, initialLocation, std::move(redirect), refresh_.get(), parent);
    router->setObjectName(navigatorKey);
    return router;
}

const Provider<TillRouter> appRouterProvider(QStringLiteral("appRouterProvider"), [](ProviderContainer &container) {
    return std::make_shared<TillRouter>(container);
});

} // namespace kuvra
