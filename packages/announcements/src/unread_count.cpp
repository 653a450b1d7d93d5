#include "unread_count.h"

#include "sync/detach.h"
#include "sync/json_read.h"

#include <QPointer>

namespace kuvra::announcements {
namespace {

QCoro::Task<void> follow(QPointer<UnreadCount> count, std::shared_ptr<TopicChanges> changes)
{
    while (true) {
        auto next = changes->next();
        const auto notice = co_await next;
        if (!notice || !count)
            co_return;
        detach(count->refresh(), "Refreshing the unread count");
    }
}

} // namespace

UnreadCount::UnreadCount(std::shared_ptr<AnnouncementsBackend> backend, QObject *parent)
    : QObject(parent), backend_(std::move(backend)),
      changes_(std::make_shared<TopicChanges>(backend_->changes()))
{
    detach(follow(this, changes_), "Following the unread count's notices");
    detach(refresh(), "Refreshing the unread count");
}

UnreadCount::~UnreadCount() { dispose(); }

void UnreadCount::dispose()
{
    if (changes_)
        changes_->stop();
}

void UnreadCount::setValue(std::optional<std::int64_t> value)
{
    if (value == value_)
        return;
    value_ = value;
    emit changed();
}

QCoro::Task<void> UnreadCount::refresh()
{
    QPointer<UnreadCount> self(this);
    const auto backend = backend_;
    nlohmann::json answer;
    try {
        auto asking = backend->call(QStringLiteral("announcements.unread"));
        answer = co_await asking;
    } catch (const CallFailed &) {
        co_return;
    }
    const auto count = json::asInt(answer);
    if (!count)
        throw TypeError("The unread count is not an integer but " + json::kindName(answer));
    if (self)
        self->setValue(count);
}

const Provider<UnreadCount> unreadCountProvider(
    QStringLiteral("unreadCountProvider"), [](ProviderContainer &) { return std::shared_ptr<UnreadCount>(); });

} // namespace kuvra::announcements
