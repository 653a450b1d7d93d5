#pragma once

#include "pos/config/pos_config.h"
#include "pos/domain/cashier.h"
#include "pos/ports/pos_device_registry.h"
#include "pos/ports/pos_gate_action.h"
#include "pos/ports/pos_repository.h"

#include "core/providers/provider.h"
#include "sync/clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

class QWidget;

namespace kuvra {

// Scans one code with the screen as context: its text, or none when nothing was scanned.
using PosScanner = std::function<QCoro::Task<std::optional<QString>>(QWidget *context)>;
// Asked after a correct PIN, with the screen as context: true lets the cashier in.
using PosSignInGate = std::function<QCoro::Task<bool>(QWidget *context, Cashier cashier)>;

// Ports the host fills at start-up; reading one before fails, naming it.
extern const Provider<PosRepository> posRepositoryProvider;
extern const Provider<PosDeviceRegistry> posDeviceRegistryProvider;
extern const Provider<PosConfig> posConfigProvider;

// Every reading of the present moment in the sales module, and its timers: the system clock
// unless overridden.
extern const Provider<Clock> posNowProvider;
// Optional ports: an empty function means none (no scan control; sign-in ends at the PIN).
extern const Provider<PosScanner> posScannerProvider;
extern const Provider<PosSignInGate> posSignInGateProvider;
// Extra buttons under the PIN pad; none unless overridden.
extern const Provider<QList<PosGateAction>> posGateActionsProvider;

// The clock's present moment in local time.
QDateTime posNow(const Clock &clock);

} // namespace kuvra
