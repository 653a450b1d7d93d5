/*
 * Turns the sync's stream of outcomes into one observable flag. The first value is read from the
 * replica at once; a detached coroutine then reads it again after each status, whatever that
 * status says.
 */
#include "move_watch.h"

#include "pos_till/till_sync.h"

#include "sync/detach.h"
#include "sync/replica.h"

#include <QPointer>

namespace kuvra {
namespace {

QCoro::Task<void> followStatuses(QPointer<MoveNotifier> notifier, Replica *replica,
                                 Broadcast<TillSyncStatus>::Listener listener)
{
    for (;;) {
        auto next = listener.next();
        const std::optional<TillSyncStatus> status = co_await next;
        // An empty status ends the loop, and so does a notifier destroyed during the wait: the
        // loop holds it only weakly.
        if (!status || !notifier)
            co_return;
        notifier->setValue(replica->moveNotice().has_value());
    }
}

} // namespace

const Provider<MoveNotifier> moveProvider(QStringLiteral("moveProvider"), [](ProviderContainer &) {
    return std::make_shared<MoveNotifier>(std::nullopt);
});

std::shared_ptr<MoveNotifier> followMoves(Replica &replica, TillSync *sync)
{
    auto notifier = std::make_shared<MoveNotifier>(replica.moveNotice().has_value());
    if (sync)
        detach(followStatuses(QPointer<MoveNotifier>(notifier.get()), &replica, sync->statuses().listen()),
               "till move notice");
    return notifier;
}

} // namespace kuvra
