#pragma once

#include "request_read.h"

#include "approval/approval_enums.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

namespace kuvra::approvals {

class ApprovalBackend;

// One approval request in full: its status, facts, steps and history, and the actions the user
// may take on it while it is undecided. Decisions are signed with the approval key and sent as
// the call "approval.decide"; comments and cancellations are device-signed commands. The page
// follows the Head's change notices rather than reloading after its own actions. Open it through
// inSection, under the approval section's providers and lookup.
class RequestPage final : public QWidget {
    Q_OBJECT
public:
    explicit RequestPage(QString id, QWidget *parent = nullptr);

    const QString &id() const { return id_; }

    // "approval.request", then, only on a device that can sign approvals, "approval.inbox" for
    // the user's own waiting step of this request.
    static QCoro::Task<RequestRead> read(std::shared_ptr<ApprovalBackend> backend, QString id);

private:
    QWidget *build(const RequestRead &read);
    QWidget *actionBar(const RequestRead &read);

    QCoro::Task<void> comment(RequestRead read);
    QCoro::Task<void> cancel(RequestRead read);
    QCoro::Task<void> delegate(RequestRead read);
    QCoro::Task<void> reject(RequestRead read);
    QCoro::Task<void> decide(RequestRead read, ApprovalActionType action,
        std::optional<QString> comments = {}, std::optional<QString> delegateTo = {});
    QCoro::Task<void> send(QString method, nlohmann::json arguments);

    std::shared_ptr<ApprovalBackend> backend() const;

    QString id_;
};

} // namespace kuvra::approvals
