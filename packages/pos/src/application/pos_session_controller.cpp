/*
 * Holds who is signed in and in which shift, and publishes each change as a new immutable session
 * through replace(). Operations that wait for the store copy what they need into their own frame
 * first, and touch the session afterwards only if the controller still exists. A store error
 * leaves the coroutine before replace() is reached. Signing in comes before opening a shift, since
 * openShift() does nothing without a cashier.
 */
#include "pos/application/pos_session_controller.h"

#include "pos/domain/pos_failure.h"
#include "pos/ports/pos_ports.h"

#include "core/providers/provider_container.h"

#include <QPointer>

namespace kuvra {

PosSessionController::PosSessionController(std::shared_ptr<PosRepository> repository,
                                           std::shared_ptr<const PosConfig> config, QObject *parent)
    : ChangeNotifier(parent), repository_(std::move(repository)), config_(std::move(config)),
      session_(std::make_shared<const PosSession>())
{
}

void PosSessionController::replace(PosSession session)
{
    session_ = std::make_shared<const PosSession>(std::move(session));
    notifyListeners();
}

QCoro::Task<void> PosSessionController::loginWithPin(std::optional<QString> cashierId, PosSignInCheck gate, QString pin)
{
    QPointer<PosSessionController> alive(this);
    auto repository = repository_;
    const Cashier cashier = co_await repository->verifyTerminalPin(std::move(cashierId), std::move(pin));
    if (gate) {
        // The cashier is not in the session yet while gate runs, so a refusal or a failure leaves
        // the earlier session in place.
        const bool allowed = co_await gate(cashier);
        if (!allowed)
            throw SignInDeclined();
    }
    if (alive)
        replace({cashier, std::nullopt});
}

QCoro::Task<void> PosSessionController::openShift(QString notes, Money openingCash)
{
    // A copy, because session_ may be replaced during the wait; the new session pairs the shift
    // with the cashier it was opened for.
    const std::optional<Cashier> cashier = session_->cashier;
    if (!cashier)
        co_return;
    QPointer<PosSessionController> alive(this);
    auto repository = repository_;
    auto config = config_;
    const Shift shift = co_await repository->openShift(config->branchId, *cashier, std::move(notes), openingCash,
                                                       config->terminalId);
    if (alive)
        replace({cashier, shift});
}

// No cashier is required: without one the session holds just the shift, and its stage stays
// enterPin.
void PosSessionController::resumeShift(Shift shift) { replace({session_->cashier, std::move(shift)}); }

QCoro::Task<Shift> PosSessionController::closeOtherShift(Shift shift, Money countedCash, QString notes)
{
    auto repository = repository_;
    co_return co_await repository->closeShift(shift.id, countedCash, std::move(notes));
}

QCoro::Task<std::optional<Shift>> PosSessionController::closeShiftAndExit(Money countedCash, QString notes)
{
    const std::optional<QString> shiftId = session_->shiftId();
    if (!shiftId) {
        signOut();
        co_return std::nullopt;
    }
    QPointer<PosSessionController> alive(this);
    auto repository = repository_;
    // Kept in the frame, since signOut() drops the session together with its own copy of the
    // shift.
    Shift closed = co_await repository->closeShift(*shiftId, countedCash, std::move(notes));
    if (alive)
        signOut();
    co_return std::optional<Shift>(std::move(closed));
}

QCoro::Task<void> PosSessionController::refreshShift()
{
    const std::optional<QString> shiftId = session_->shiftId();
    if (!shiftId)
        co_return;
    const std::optional<QString> cashierId = session_->cashierId();
    QPointer<PosSessionController> alive(this);
    auto repository = repository_;
    Shift fresh = co_await repository->getShift(*shiftId);
    // alive is tested first because the other tests read members. If one cashier signs out and
    // another signs in during the wait, the ids differ and the answer is dropped.
    if (!alive || session_->shiftId() != shiftId || session_->cashierId() != cashierId)
        co_return;
    replace({session_->cashier, std::move(fresh)});
}

void PosSessionController::recordSale(const Sale &sale)
{
    const std::optional<Shift> &shift = session_->shift;
    // A sale stored under an earlier shift is not counted in the one that is open now.
    if (!shift || shift->id != sale.shiftId)
        return;
    // shift refers into the present session; the new session is built from it as the argument,
    // before replace() lets the old one go.
    replace({session_->cashier, shift->recordSale(sale.payment.method, sale.totals.total)});
}

void PosSessionController::signOut() { replace({}); }

const Provider<PosSessionController> posSessionProvider(QStringLiteral("posSessionProvider"),
                                                        [](ProviderContainer &container) {
    return std::make_shared<PosSessionController>(container.read(posRepositoryProvider),
                                                  container.read(posConfigProvider));
});

} // namespace kuvra
