#pragma once

#include "pos/application/pos_session.h"

#include "core/providers/provider.h"
#include "core/routing/app_router.h"
#include "core/routing/router_refresh.h"

#include <QString>

#include <memory>
#include <optional>

namespace kuvra {

class PosDeviceReady;
class PosSessionController;
class ProviderContainer;

// Where the till's router goes instead of path: the sales module's guard for its four paths;
// any other path goes to "/pos/device" while the device is not ready, else to the path of the
// session's stage.
std::optional<QString> tillRedirect(const PosSession &session, bool deviceReady, const QString &path);

// The till's router: the sales module's routes, first "/pos/pin", with the redirect read from
// the session and the ready flag at the moment it runs, and run again whenever either changes.
// The widget that shows it is made by the till's app; the refresh notifier is disposed with this.
class TillRouter {
public:
    static inline const QString navigatorKey = QStringLiteral("root");
    static inline const QString initialLocation = QStringLiteral("/pos/pin");

    explicit TillRouter(ProviderContainer &container);
    ~TillRouter();
    TillRouter(const TillRouter &) = delete;
    TillRouter &operator=(const TillRouter &) = delete;

    // A router widget over the routes, at the initial location (redirected), following the refresh.
    AppRouter *build(QWidget *parent = nullptr) const;
    std::optional<QString> redirect(const QString &path) const;
    RouterRefresh &refresh() const { return *refresh_; }

private:
    // Weak: the router is a value of the container whose pages it builds.
    std::weak_ptr<ProviderContainer> container_;
    std::shared_ptr<PosSessionController> session_;
    std::shared_ptr<PosDeviceReady> ready_;
    std::unique_ptr<RouterRefresh> refresh_;
};

extern const Provider<TillRouter> appRouterProvider;

} // namespace kuvra
