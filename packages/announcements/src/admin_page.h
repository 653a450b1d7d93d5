#pragma once

#include "announcements_backend.h"
#include "labels.h"

#include "sync/clock.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace kuvra {
template<typename T>
class Watched;
}

namespace kuvra::announcements {

// Every post with its state, for managers: publish, delete, pin, unpin and archive through
// menu commands, write a post or edit a draft in the post form, read a post's receipts.
// "Refresh" replaces the list by a new one that loads afresh. Reads its backend from
// announcementsBackendProvider and "now" from announcementsClockProvider.
class AnnouncementsAdminPage final : public QWidget {
    Q_OBJECT
public:
    struct Loaded {
        nlohmann::json posts;
        nlohmann::json options;
    };

    explicit AnnouncementsAdminPage(QWidget *parent = nullptr);

    std::shared_ptr<AnnouncementsBackend> backend() const;
    void refresh();
    int reloads() const { return reloads_; }

private:
    void placeList();
    QCoro::Task<std::optional<Loaded>> load();
    QWidget *build(const std::shared_ptr<const Loaded> &loaded);
    QWidget *tile(const nlohmann::json &post, const Loaded &loaded, const BranchLabels &branches);
    void choose(const nlohmann::json &post, const QString &value);
    static QCoro::Task<void> command(QWidget *context, std::shared_ptr<AnnouncementsBackend> backend, QString name,
                                     nlohmann::json arguments);

    int reloads_ = 0;
    QWidget *list_ = nullptr;
};

// Who has read one post; asks the Head once, without notices or retry.
class ReceiptsPage final : public QWidget {
    Q_OBJECT
public:
    ReceiptsPage(std::shared_ptr<AnnouncementsBackend> backend, nlohmann::json post, QWidget *parent = nullptr);

private:
    QCoro::Task<void> load(std::shared_ptr<AnnouncementsBackend> backend);
    void showContent(QWidget *content);

    nlohmann::json post_;
    QWidget *content_ = nullptr;
};

// The "now" of the announcement screens: whether a post has ended, the first day of its end date.
extern const Provider<Clock> announcementsClockProvider;

} // namespace kuvra::announcements
