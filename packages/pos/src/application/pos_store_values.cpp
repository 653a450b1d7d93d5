/*
 * Provides four values loaded from the repository: the cashier's open shift, the day's roster,
 * this terminal and its availability. Each provider wraps a loader in an AsyncNotifier; the
 * loader's lambda reads its inputs when it runs and hands them to a coroutine by value. The
 * open-shift value also listens to the session and invalidates itself when the cashier changes,
 * while the other three connect to no signal here.
 */
#include "pos/application/pos_store_values.h"

#include "pos/application/pos_session_controller.h"
#include "pos/domain/pos_failure.h"
#include "pos/ports/pos_ports.h"

#include "core/providers/provider_container.h"

namespace kuvra {
namespace {

// The loaders are plain coroutines taking their inputs by value, so what they use lives in their
// own frame while they wait.

QCoro::Task<std::optional<Shift>> openShiftOf(std::shared_ptr<PosRepository> repository, std::optional<QString> cashierId)
{
    // Nobody signed in means no open shift, and the store is not asked.
    if (!cashierId)
        co_return std::nullopt;
    co_return co_await repository->findOpenShift(*cashierId);
}

QCoro::Task<QList<ScheduledCashier>> rosterOf(std::shared_ptr<PosRepository> repository, QString branchId, QDate day)
{
    co_return co_await repository->scheduledCashiers(std::move(branchId), day);
}

QCoro::Task<Terminal> terminalOf(std::shared_ptr<PosRepository> repository, QString terminalId)
{
    co_return co_await repository->deviceTerminal(std::move(terminalId));
}

QCoro::Task<TerminalAvailability> availabilityOf(std::shared_ptr<PosRepository> repository, QString branchId,
                                                 QString terminalId)
{
    // The store is asked for the branch's whole list, and the device's own terminal is picked out
    // of it by id.
    const QList<TerminalAvailability> terminals = co_await repository->listTerminals(std::move(branchId));
    for (const TerminalAvailability &availability : terminals) {
        if (availability.terminal.id == terminalId)
            co_return TerminalAvailability(availability);
    }
    // Also reached for an empty list: a terminal the branch does not list is a failure, not an
    // empty value.
    throw PosNotFound(QStringLiteral("terminal"));
}

} // namespace

const Provider<AsyncNotifier<std::optional<Shift>>> cashierOpenShiftProvider(
    QStringLiteral("cashierOpenShiftProvider"), [](ProviderContainer &container) {
        auto repository = container.read(posRepositoryProvider);
        std::shared_ptr<PosSessionController> session = container.read(posSessionProvider);
        // Weak, so that neither the loader nor the signal handler keeps the session controller
        // alive; once it is gone, the loader works as if nobody were signed in.
        std::weak_ptr<PosSessionController> weakSession = session;
        auto notifier = std::make_shared<AsyncNotifier<std::optional<Shift>>>([repository, weakSession] {
            const auto controller = weakSession.lock();
            return openShiftOf(repository, controller ? controller->session()->cashierId() : std::nullopt);
        });
        // A plain pointer is enough, as the notifier is the connection's context object and the
        // connection ends with it. A shared pointer in the handler would keep the notifier alive
        // as long as the connection.
        auto *raw = notifier.get();
        // The handler remembers the last cashier id between signals. Signing in changes it and
        // reloads; opening a shift afterwards fires changed() with the same id and does not.
        QObject::connect(session.get(), &ChangeNotifier::changed, raw,
                         [raw, weakSession, cashierId = session->session()->cashierId()]() mutable {
                             const auto controller = weakSession.lock();
                             if (!controller || controller->session()->cashierId() == cashierId)
                                 return;
                             cashierId = controller->session()->cashierId();
                             raw->invalidate();
                         });
        return notifier;
    });

const Provider<AsyncNotifier<QList<ScheduledCashier>>> scheduledCashiersProvider(
    QStringLiteral("scheduledCashiersProvider"), [](ProviderContainer &container) {
        auto repository = container.read(posRepositoryProvider);
        auto config = container.read(posConfigProvider);
        auto clock = container.read(posNowProvider);
        // The date is read at each load, so a reload after midnight asks for the new day's roster.
        return std::make_shared<AsyncNotifier<QList<ScheduledCashier>>>(
            [repository, config, clock] { return rosterOf(repository, config->branchId, posNow(*clock).date()); });
    });

const Provider<AsyncNotifier<Terminal>> deviceTerminalProvider(
    QStringLiteral("deviceTerminalProvider"), [](ProviderContainer &container) {
        auto repository = container.read(posRepositoryProvider);
        auto config = container.read(posConfigProvider);
        return std::make_shared<AsyncNotifier<Terminal>>(
            [repository, config] { return terminalOf(repository, config->terminalId); });
    });

const Provider<AsyncNotifier<TerminalAvailability>> deviceAvailabilityProvider(
    QStringLiteral("deviceAvailabilityProvider"), [](ProviderContainer &container) {
        auto repository = container.read(posRepositoryProvider);
        auto config = container.read(posConfigProvider);
        // The shared pointers are captured by value, so repository and config stay alive for later
        // loads after this function has returned.
        return std::make_shared<AsyncNotifier<TerminalAvailability>>(
            [repository, config] { return availabilityOf(repository, config->branchId, config->terminalId); });
    });

} // namespace kuvra
