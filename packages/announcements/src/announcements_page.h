#pragma once

#include "announcements_backend.h"
#include "unread_count.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace kuvra::announcements {

class PostRow;

// The section's page: the feed of posts, newest state from the Head, opening a post marks it
// read at once (undone when the Head refuses). A manager's page offers the administration
// page. Reads its backend from announcementsBackendProvider and the count from
// unreadCountProvider.
class AnnouncementsPage final : public QWidget {
    Q_OBJECT
public:
    explicit AnnouncementsPage(QWidget *parent = nullptr);

    std::shared_ptr<AnnouncementsBackend> backend() const;
    std::shared_ptr<UnreadCount> unreadCount() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<std::optional<nlohmann::json>> load();
    QWidget *build(const std::shared_ptr<const nlohmann::json> &posts);
    bool isRead(const nlohmann::json &post) const;
    void restyle(const QString &id);
    void open(const nlohmann::json &post);
    QCoro::Task<void> markRead(QString id);
    void openAdministration();

    QSet<QString> markedRead_;
    QHash<QString, QPointer<PostRow>> rows_;
    QHash<QString, nlohmann::json> posts_;
    QWidget *header_ = nullptr;
    bool headed_ = false;
};

// One post as the feed loaded it; sends nothing to the Head.
class PostPage final : public QWidget {
    Q_OBJECT
public:
    explicit PostPage(const nlohmann::json &post, QWidget *parent = nullptr);
};

} // namespace kuvra::announcements
