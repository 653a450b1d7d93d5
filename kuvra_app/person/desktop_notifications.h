#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kuvra {

// Notifications on the desktop's notification service (org.freedesktop.Notifications on the
// session bus). Each carries a "default" action, which the service invokes when the person
// clicks it; the payload given with the notification then comes back through onTap. A
// notification shown again under the same id replaces the earlier one.
class DesktopNotifications final : public QObject {
    Q_OBJECT
public:
    using TapCallback = std::function<void(std::optional<QString> payload)>;

    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void setOnTap(TapCallback onTap) { onTap_ = std::move(onTap); }

    // Shows or replaces the notification of id. Title and body are plain text: the body is
    // escaped when the service reads bodies as markup ("body-markup" among its capabilities, or
    // a service that does not say); the summary is plain text for every service. An empty body is
    // sent as no text. Fails with StateError when the service cannot be reached or refuses.
    QCoro::Task<void> show(std::int64_t id, QString title, QString body, std::optional<QString> payload);

    // The text with "&", "<" and ">" written as entities, so that markup shows it as it is.
    static QString markupEscaped(const QString &text);

private slots:
    void actionInvoked(uint serverId, const QString &action);
    void notificationClosed(uint serverId, uint reason);

private:
    QCoro::Task<bool> readsBodyMarkup();

    QDBusConnection bus_;
    // Whether the service reads bodies as markup, once it has said.
    std::optional<bool> bodyMarkup_;
    TapCallback onTap_;
    // The service's id of each shown notice, and what a tap on it carries.
    QHash<std::int64_t, uint> serverIds_;
    QHash<uint, std::optional<QString>> payloads_;
};

} // namespace kuvra
