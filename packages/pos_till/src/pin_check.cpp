/*
 * Decides whether a typed PIN belongs to a cashier and turns repeated misses into a timed lockout.
 * verifyPin looks up the cashier, refuses while a lockout runs, waits for the hasher and only then
 * touches the stored count, so other work may run between the lookup and the recorded outcome. A
 * terminal check with a cashier id goes the same way; without one it searches the terminal's
 * cashiers and writes nothing.
 */
#include "pin_check.h"

#include "local_pos_repository.h"
#include "statement_cache.h"
#include "stored_row.h"
#include "till_rows.h"

#include "pos/domain/pos_failure.h"

#include "sync/clock.h"
#include "sync/sqlite_database.h"

#include <algorithm>
#include <utility>

namespace kuvra {

PinCheck::PinCheck(TillRows &rows, StatementCache &statements, const Clock &clock, PinHasher hasher)
    : rows_(rows), statements_(statements), clock_(clock), hasher_(hasher)
{
}

// A lock whose end has come counts as no lock; its row stays until the next failure overwrites it
// or a right PIN deletes it.
std::optional<QDateTime> PinCheck::lockedUntil(const QString &cashierId)
{
    const auto lockout = statements_("SELECT cashier_id, locked_until FROM pos_pin_lockouts WHERE cashier_id = ?");
    lockout->bindText(1, cashierId);
    if (!lockout->step())
        return std::nullopt;
    const std::optional<QDateTime> until = StoredRow(*lockout, "pos_pin_lockouts", cashierId).optionalTime(1, "locked_until");
    if (until && *until > QDateTime::fromMSecsSinceEpoch(clock_.nowMs()).toLocalTime())
        return until;
    return std::nullopt;
}

void PinCheck::recordFailure(const QString &cashierId)
{
    std::int64_t failed = 0;
    {
        // The inner scope lets go of the read before the write below begins.
        const auto count = statements_("SELECT failed_count FROM pos_pin_lockouts WHERE cashier_id = ?");
        count->bindText(1, cashierId);
        if (count->step())
            failed = StoredRow(*count, "pos_pin_lockouts", cashierId).integer(0, "failed_count");
    }
    const auto store = statements_(
        "INSERT INTO pos_pin_lockouts (cashier_id, failed_count, locked_until) VALUES (?, ?, ?)"
        " ON CONFLICT (cashier_id) DO UPDATE SET failed_count = excluded.failed_count,"
        " locked_until = excluded.locked_until");
    store->bindText(1, cashierId);
    // Reaching the limit stores the end of the lockout and sets the count back to 0, so a full run
    // of tries follows once it ends. Were the limit 5, a stored 4 would become 0 with a time,
    // while a stored 3 would become 4 with the time cleared.
    if (failed + 1 >= LocalPosRepository::failuresBeforeLockout)
        store->bindInt(2, 0).bindText(
            3, storedTimeText(clock_.nowMs() + std::chrono::milliseconds(LocalPosRepository::lockout).count()));
    else
        store->bindInt(2, failed + 1).bindNull(3);
    store->run();
}

void PinCheck::forgetFailures(const QString &cashierId)
{
    const auto forget = statements_("DELETE FROM pos_pin_lockouts WHERE cashier_id = ?");
    forget->bindText(1, cashierId);
    forget->run();
}

QCoro::Task<Cashier> PinCheck::verifyPin(std::shared_ptr<PinCheck> self, QString cashierId, QString pin)
{
    const std::optional<CashierWithPin> found = self->rows_.activeCashier(cashierId);
    if (!found)
        throw PosNotFound(QStringLiteral("cashier"));
    if (const std::optional<QDateTime> until = self->lockedUntil(cashierId))
        throw PinLocked(*until);
    bool matches = false;
    // A cashier without a stored hash cannot match, so the try counts as a failure.
    if (found->pinHash) {
        QCoro::Task<bool> verifying = self->hasher_.verify(pin, *found->pinHash);
        matches = co_await std::move(verifying);
    }
    // The count is read and written after the wait, in one go, so no failure is lost.
    if (matches) {
        self->forgetFailures(cashierId);
        co_return Cashier(found->cashier);
    }
    self->recordFailure(cashierId);
    // Read again so that the very failure that starts a lockout is answered with PinLocked rather
    // than InvalidPin.
    if (const std::optional<QDateTime> until = self->lockedUntil(cashierId))
        throw PinLocked(*until);
    throw InvalidPin();
}

QCoro::Task<Cashier> PinCheck::verifyTerminalPin(std::shared_ptr<PinCheck> self, std::optional<QString> cashierId,
                                                 QString pin)
{
    const QList<Cashier> onTerminal = self->rows_.terminalCashiers();
    if (cashierId) {
        const bool listed = std::any_of(onTerminal.begin(), onTerminal.end(),
                                        [&](const Cashier &cashier) { return cashier.id == *cashierId; });
        if (!listed)
            throw InvalidPin();
        QCoro::Task<Cashier> verifying = verifyPin(self, *cashierId, pin);
        co_return co_await std::move(verifying);
    }
    // Names the one unlocked cashier whose PIN this is; it counts no failure.
    QList<Cashier> matches;
    // The search goes on after a match, because a PIN shared by two cashiers names neither: two
    // matches, like none, end in InvalidPin.
    for (const Cashier &cashier : onTerminal) {
        if (self->lockedUntil(cashier.id))
            continue;
        const std::optional<CashierWithPin> found = self->rows_.activeCashier(cashier.id);
        if (!found || !found->pinHash)
            continue;
        QCoro::Task<bool> verifying = self->hasher_.verify(pin, *found->pinHash);
        if (co_await std::move(verifying))
            matches.append(cashier);
    }
    if (matches.size() != 1)
        throw InvalidPin();
    co_return Cashier(matches.first());
}

} // namespace kuvra
