#pragma once

#include "pos/domain/cashier.h"

#include "sync/pin_hasher.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace kuvra {

class Clock;
class StatementCache;
class TillRows;

// Cashiers' PINs checked against their stored hashes, with each cashier's wrong PINs counted and
// the cashier locked out for a while after too many (LocalPosRepository::failuresBeforeLockout,
// LocalPosRepository::lockout). The counts are written straight into pos_pin_lockouts: they never
// leave the till. The checks wait for the hasher, holding the check (and what owns it) by self.
class PinCheck {
public:
    PinCheck(TillRows &rows, StatementCache &statements, const Clock &clock, PinHasher hasher);

    // PosNotFound "cashier" for an unknown or inactive cashier, PinLocked while locked, InvalidPin
    // for a wrong PIN; a right PIN clears the count.
    static QCoro::Task<Cashier> verifyPin(std::shared_ptr<PinCheck> self, QString cashierId, QString pin);
    // With a cashier id: InvalidPin unless that cashier is on this terminal, else verifyPin.
    // Without: the one unlocked cashier of this terminal whose PIN this is, counting no failure.
    static QCoro::Task<Cashier> verifyTerminalPin(std::shared_ptr<PinCheck> self, std::optional<QString> cashierId,
                                                  QString pin);

private:
    std::optional<QDateTime> lockedUntil(const QString &cashierId);
    void recordFailure(const QString &cashierId);
    void forgetFailures(const QString &cashierId);

    TillRows &rows_;
    StatementCache &statements_;
    const Clock &clock_;
    const PinHasher hasher_;
};

} // namespace kuvra
