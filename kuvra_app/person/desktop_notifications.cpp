/*
 * Shows notices through the desktop's D-Bus notification service and routes clicks back to the
 * app. Showing one first learns whether the service reads markup, then sends the text and files
 * the service's answer in two tables: the app's id to the service's id, and the service's id to
 * the payload. The service's signals later use the second table to answer a tap and clear both
 * when a notice closes. Calls wait without blocking, so the object may be destroyed in between and
 * is checked before its members are used again.
 */
#include "desktop_notifications.h"

#include "sync/errors.h"

#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <memory>

namespace kuvra {
namespace {

const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");

} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject *parent) : QObject(parent), bus_(std::move(bus))
{
    // Subscribed by the service's name: only the owner of that name is heard.
    bus_.connect(service, path, interfaceName, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(service, path, interfaceName, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
}

QString DesktopNotifications::markupEscaped(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the input, so the ampersand of an entity just written is not escaped again:
    // "R&D" becomes "R&amp;D" and nothing more.
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QLatin1String("&amp;");
        else if (c == u'<')
            escaped += QLatin1String("&lt;");
        else if (c == u'>')
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

QCoro::Task<bool> DesktopNotifications::readsBodyMarkup()
{
    if (bodyMarkup_)
        co_return *bodyMarkup_;
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("GetCapabilities"));
    QPointer<DesktopNotifications> self = this;
    // The watcher has no parent and belongs to this coroutine, so the reply can still be read if
    // the object is destroyed during the wait.
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus_.asyncCall(message));
    if (!watcher->isFinished()) {
        auto finished = qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
        co_await finished;
    }
    const QDBusPendingReply<QStringList> reply = *watcher;
    // A service that cannot say is taken to read markup: a notice shown with its tags escaped is
    // better than one whose tags become a live link. Only a real answer is remembered.
    if (reply.isError())
        co_return true;
    const bool markup = reply.value().contains(QStringLiteral("body-markup"));
    if (self)
        bodyMarkup_ = markup;
    co_return markup;
}

QCoro::Task<void> DesktopNotifications::show(std::int64_t id, QString title, QString body,
                                             std::optional<QString> payload)
{
    QPointer<DesktopNotifications> self = this;
    auto asking = readsBodyMarkup();
    // The Head's text is plain text: where the service reads the body as markup, it is escaped.
    if (co_await asking)
        body = markupEscaped(body);
    if (!self)
        co_return;
    // Zero asks the service for a new notice; any other number asks it to replace that one.
    const uint replaces = serverIds_.value(id, 0);
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("Notify"));
    // Actions go in pairs of key and label, here "default" with an empty label. The final -1
    // leaves the time on screen to the service.
    message << QStringLiteral("Kuvra Work") << replaces << QString() << title << body
            << QStringList{defaultAction, QString()} << QVariantMap() << int(-1);
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus_.asyncCall(message));
    if (!watcher->isFinished()) {
        auto finished = qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
        co_await finished;
    }
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError())
        throw StateError("The notification was not shown: " + reply.error().message().toStdString());
    if (!self)
        co_return;
    const uint serverId = reply.value();
    // The service may answer with a new id instead of reusing the old one. If 12 was to be
    // replaced and 13 comes back, the payload of 12 is dropped; if 12 comes back, the insert below
    // overwrites it.
    if (replaces != 0 && replaces != serverId)
        payloads_.remove(replaces);
    serverIds_.insert(id, serverId);
    payloads_.insert(serverId, payload);
}

void DesktopNotifications::actionInvoked(uint serverId, const QString &action)
{
    // Ids not in the table are ignored, since the service also serves other programs. Presence is
    // tested apart from the value because a notice without a payload is still reported, with none.
    if (action != defaultAction || !payloads_.contains(serverId))
        return;
    if (onTap_)
        onTap_(payloads_.value(serverId));
}

void DesktopNotifications::notificationClosed(uint serverId, uint)
{
    payloads_.remove(serverId);
    // Forgetting the id makes the next show under it start a new notice instead of replacing a
    // closed one.
    for (auto it = serverIds_.begin(); it != serverIds_.end();) {
        if (it.value() == serverId)
            it = serverIds_.erase(it);
        else
            ++it;
    }
}

} // namespace kuvra
