/*
 * Puts off making the real notifier until a call first needs it, then passes everything through to
 * it. The two listening calls return at once with a listener on a local broadcast, which a
 * detached coroutine feeds once the real notifier is there. The other two calls wait for it and
 * then ask it directly. All of them go through notifier() and share the one result stored there.
 */
#include "lazy_notifier.h"

#include "sync/detach.h"

namespace kuvra {
namespace {

// Hands the real notifier's events of one listener on to one listener of ours, until ours stops
// listening or the real ones end.
template<typename T, typename Subscribe>
QCoro::Task<void> forward(SharedResult<std::shared_ptr<KuvraNotifier>> real,
                          std::shared_ptr<Broadcast<T>> ours, Subscribe subscribe)
{
    auto waiting = real.wait();
    const std::shared_ptr<KuvraNotifier> notifier = co_await waiting;
    auto theirs = subscribe(*notifier);
    // The count is looked at only between events, so once our last listener has gone the loop ends
    // after the next real event.
    while (ours->listenerCount() > 0) {
        auto next = theirs.next();
        const std::optional<T> event = co_await next;
        if (!event)
            break;
        ours->publish(*event);
    }
    ours->finish();
}

} // namespace

LazyNotifier::LazyNotifier(Factory create) : create_(std::move(create)) {}

SharedResult<std::shared_ptr<KuvraNotifier>> LazyNotifier::notifier()
{
    // notifier_ is never reset, so create_ is not called again, whatever its task ends with.
    if (!notifier_)
        notifier_ = SharedResult<std::shared_ptr<KuvraNotifier>>::fromTask(create_());
    return *notifier_;
}

KuvraNotifier::Taps LazyNotifier::taps()
{
    auto ours = std::make_shared<Broadcast<std::optional<QString>>>();
    // Listening comes before forward() is started, because its loop stops as soon as it finds no
    // listener.
    Taps listener = ours->listen();
    detach(forward(notifier(), ours, [](KuvraNotifier &real) { return real.taps(); }), "Forwarding taps");
    return listener;
}

KuvraNotifier::Wakes LazyNotifier::wakes()
{
    auto ours = std::make_shared<Broadcast<PushWake>>();
    Wakes listener = ours->listen();
    detach(forward(notifier(), ours, [](KuvraNotifier &real) { return real.wakes(); }), "Forwarding wake-ups");
    return listener;
}

QCoro::Task<std::optional<QString>> LazyNotifier::pushToken()
{
    auto waiting = notifier().wait();
    const std::shared_ptr<KuvraNotifier> real = co_await waiting;
    auto asking = real->pushToken();
    co_return co_await asking;
}

QCoro::Task<void> LazyNotifier::show(QList<NoticeEntry> notices)
{
    auto waiting = notifier().wait();
    const std::shared_ptr<KuvraNotifier> real = co_await waiting;
    auto showing = real->show(std::move(notices));
    co_await showing;
}

} // namespace kuvra
