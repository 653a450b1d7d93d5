#pragma once

#include "announcements_backend.h"

#include <nlohmann/json.hpp>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QCheckBox;
class QLabel;
class QToolButton;

namespace kuvra {
class AppButton;
class AppChip;
}

namespace kuvra::announcements {

class PostRow;

// Whom a post is for: everyone ("all", no key), a branch or a role.
struct Audience {
    QString kind;
    std::optional<QString> key;
    bool operator==(const Audience &) const = default;
};

// The dialog in which a manager writes a post or edits a draft and keeps it as a draft or
// publishes it. Saving sends one or two signed commands; the list reloads on the Head's notice.
class PostForm final : public QDialog {
    Q_OBJECT
public:
    // post: the draft being edited, or none for a new post.
    PostForm(std::shared_ptr<AnnouncementsBackend> backend, nlohmann::json options,
             std::optional<nlohmann::json> post, QWidget *parent = nullptr);

    const QList<Audience> &audiences() const { return audiences_; }
    std::optional<QDateTime> expires() const { return expires_; }
    bool busy() const { return busy_; }
    // Not busy, a title and a message that are not blank, and someone to read it.
    bool ready() const;

    void toggle(const Audience &audience, bool selected);
    QCoro::Task<void> pickExpiry();
    QCoro::Task<void> save(bool publish);
    // What a save sends besides the draft's id and "publish".
    nlohmann::json saveArguments() const;

private:
    void refresh();
    void placeChips();
    QString expiresText() const;

    std::shared_ptr<AnnouncementsBackend> backend_;
    nlohmann::json options_;
    std::optional<nlohmann::json> post_;
    QList<Audience> audiences_;
    std::optional<QDateTime> expires_;
    bool busy_ = false;

    QLineEdit *title_;
    QLabel *counter_;
    QPlainTextEdit *body_;
    QWidget *chips_;
    QList<std::pair<Audience, AppChip *>> chipsByChoice_;
    PostRow *endRow_;
    QToolButton *clearEnd_;
    QCheckBox *pin_;
    AppButton *saveDraft_;
    AppButton *publish_;
};

// Opens the post form over context as a window-modal dialog, without waiting for it.
PostForm *openPostForm(QWidget *context, std::shared_ptr<AnnouncementsBackend> backend, nlohmann::json options,
                       std::optional<nlohmann::json> post);

} // namespace kuvra::announcements
