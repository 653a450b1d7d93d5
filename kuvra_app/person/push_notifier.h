#pragma once

#include "person/desktop_notifications.h"

#include "kuvra_people/kuvra_config.h"

#include <memory>
#include <optional>
#include <vector>

namespace kuvra {

// The notifier of person mode: notices become desktop notifications, and taps on them come back
// through taps(). This platform has no push service, so there is never a push token and wakes()
// never emits; a tap cannot start the app, so no launch payload is ever held either.
class PushNotifier final : public KuvraNotifier {
public:
    struct Options {
        // Runs without a workspace: never asks to notify.
        bool background = false;
        // Without one, the session bus's notification service.
        std::shared_ptr<DesktopNotifications> service;
    };

    static QCoro::Task<std::shared_ptr<PushNotifier>> start(Options options);
    static QCoro::Task<std::shared_ptr<PushNotifier>> start() { return start(Options{}); }

    // The first listener gets the launch payload first, when one is held; every listener gets
    // every later tap.
    Taps taps() override;
    Wakes wakes() override;
    QCoro::Task<std::optional<QString>> pushToken() override;
    // Shows the notices one after the other; the payload of each is its page, else its section.
    QCoro::Task<void> show(QList<NoticeEntry> notices) override;

    bool asked() const { return asked_; }

private:
    PushNotifier(std::shared_ptr<DesktopNotifications> service, bool background,
                 std::optional<std::optional<QString>> launch);
    void tapped(const std::optional<QString> &payload);
    void askToNotify();

    std::shared_ptr<DesktopNotifications> service_;
    bool background_;
    // A listener of its own per taps(), so the launch payload reaches the first one only.
    std::vector<std::shared_ptr<Broadcast<std::optional<QString>>>> tapListeners_;
    std::shared_ptr<Broadcast<PushWake>> wakes_ = std::make_shared<Broadcast<PushWake>>();
    std::optional<std::optional<QString>> launch_;
    bool asked_ = false;
};

// The push service's handler for a wake-up while no workspace runs: one background catch-up of
// the notices. Nothing registers it on this platform, which has no push service.
QCoro::Task<void> onBackgroundWake(QString message);

} // namespace kuvra
