#pragma once

#include "announcements_backend.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

namespace kuvra::announcements {

// The number of the person's unread posts, for the section's badge: none until the Head first
// answered. It asks at once and again on every notice of the topic (after a reconnection too).
// A refusal leaves the count as it is; any other failure, or an answer that is no integer, is
// written to the debug log and leaves it too.
class UnreadCount final : public QObject {
    Q_OBJECT
public:
    explicit UnreadCount(std::shared_ptr<AnnouncementsBackend> backend, QObject *parent = nullptr);
    ~UnreadCount() override;

    std::optional<std::int64_t> value() const { return value_; }
    // Tells observers when it differs.
    void setValue(std::optional<std::int64_t> value);

    // Asks the Head once; fails as described above, with the count unchanged.
    QCoro::Task<void> refresh();
    // Ends the subscription; the count keeps its value.
    void dispose();

signals:
    void changed();

private:
    std::shared_ptr<AnnouncementsBackend> backend_;
    std::shared_ptr<TopicChanges> changes_;
    std::optional<std::int64_t> value_;
};

// The count of the section's scope; none unless the host provides one (it never fails).
extern const Provider<UnreadCount> unreadCountProvider;

} // namespace kuvra::announcements
