/*
 * Shows notices as desktop notifications and brings taps on them back to listeners. start() is the
 * way in: it makes the notifier and then sets a tap handler on the service, which leads to
 * tapped(). That publishes to a separate broadcast for each taps() call. Push tokens and wake-ups
 * are answered here without the service.
 */
#include "push_notifier.h"

#include "kuvra_people/notices.h"

#include <algorithm>

namespace kuvra {

QCoro::Task<std::shared_ptr<PushNotifier>> PushNotifier::start(Options options)
{
    auto service = options.service ? options.service : std::make_shared<DesktopNotifications>();
    // A notification cannot start this app here, so nothing ever launched it; and there is no
    // push service to set up.
    std::shared_ptr<PushNotifier> notifier(new PushNotifier(service, options.background, std::nullopt));
    // The notifier owns the service, so a strong pointer in the service's handler would form a
    // cycle that keeps both alive.
    std::weak_ptr<PushNotifier> weak = notifier;
    service->setOnTap([weak](std::optional<QString> payload) {
        if (const auto self = weak.lock())
            self->tapped(payload);
    });
    co_return notifier;
}

PushNotifier::PushNotifier(std::shared_ptr<DesktopNotifications> service, bool background,
                           std::optional<std::optional<QString>> launch)
    : service_(std::move(service)), background_(background), launch_(std::move(launch))
{
}

KuvraNotifier::Taps PushNotifier::taps()
{
    auto own = std::make_shared<Broadcast<std::optional<QString>>>();
    Taps listener = own->listen();
    // The outer optional says whether a launch is held, the inner one is its payload, which may be
    // none. The exchange empties it, so the next call finds nothing.
    if (launch_)
        own->publish(*std::exchange(launch_, std::nullopt));
    tapListeners_.push_back(own);
    return listener;
}

void PushNotifier::tapped(const std::optional<QString> &payload)
{
    std::erase_if(tapListeners_, [](const auto &listener) { return listener->listenerCount() == 0; });
    // Walks a copy, because a taps() call made during publishing would add to tapListeners_ and
    // could invalidate the loop.
    const auto listeners = tapListeners_;
    for (const auto &listener : listeners)
        listener->publish(payload);
}

KuvraNotifier::Wakes PushNotifier::wakes()
{
    return wakes_->listen();
}

QCoro::Task<std::optional<QString>> PushNotifier::pushToken()
{
    co_return std::nullopt;
}

void PushNotifier::askToNotify()
{
    // The desktop asks nobody's permission to notify; asking is only remembered.
    if (asked_ || background_)
        return;
    asked_ = true;
}

QCoro::Task<void> PushNotifier::show(QList<NoticeEntry> notices)
{
    askToNotify();
    // A share of its own keeps the service alive across the awaits, even if the notifier goes
    // meanwhile.
    auto service = service_;
    for (const NoticeEntry &notice : notices) {
        auto showing = service->show(notice.id, notice.title, notice.body, notice.page ? notice.page : notice.section);
        co_await showing;
    }
}

QCoro::Task<void> onBackgroundWake(QString)
{
    auto starting = PushNotifier::start(PushNotifier::Options{.background = true});
    std::shared_ptr<KuvraNotifier> notifier = co_await starting;
    auto catching = catchUpInBackground(notifier);
    co_await catching;
}

} // namespace kuvra
