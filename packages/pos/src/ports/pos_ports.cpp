/*
 * Defines the providers through which the sales module reaches its host. Three are placeholders
 * the host must override, while the others come with a working default, so a host replaces only
 * those it cares about.
 */
#include "pos/ports/pos_ports.h"

#include "core/ports/port_provider.h"

namespace kuvra {

const Provider<PosRepository> posRepositoryProvider =
    unimplementedPort<PosRepository>(QStringLiteral("posRepositoryProvider"));
const Provider<PosDeviceRegistry> posDeviceRegistryProvider =
    unimplementedPort<PosDeviceRegistry>(QStringLiteral("posDeviceRegistryProvider"));
const Provider<PosConfig> posConfigProvider = unimplementedPort<PosConfig>(QStringLiteral("posConfigProvider"));

// The empty deleter keeps the shared_ptr from deleting the system clock when its last copy goes.
const Provider<Clock> posNowProvider(QStringLiteral("posNowProvider"), [](ProviderContainer &) {
    // The process-wide clock is not owned by the container.
    return std::shared_ptr<Clock>(&Clock::system(), [](Clock *) {});
});

// The default holds an empty std::function, and calling one throws, so test it before use.
const Provider<PosScanner> posScannerProvider(QStringLiteral("posScannerProvider"),
                                              [](ProviderContainer &) { return std::make_shared<PosScanner>(); });

const Provider<PosSignInGate> posSignInGateProvider(QStringLiteral("posSignInGateProvider"),
                                                    [](ProviderContainer &) { return std::make_shared<PosSignInGate>(); });

const Provider<QList<PosGateAction>> posGateActionsProvider(
    QStringLiteral("posGateActionsProvider"), [](ProviderContainer &) { return std::make_shared<QList<PosGateAction>>(); });

QDateTime posNow(const Clock &clock) { return QDateTime::fromMSecsSinceEpoch(clock.nowMs()).toLocalTime(); }

} // namespace kuvra
