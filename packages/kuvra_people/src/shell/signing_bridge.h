#pragma once

#include "kuvra_people/phone_approvals/phone_approval_backend.h"

#include "approval/approval_enums.h"
#include "approvals/pending_decision.h"

#include "sync/clock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace kuvra {

// One checked ask of the back office's web console to decide an approval request.
struct BridgeAsk {
    QString id;
    QString request;
    ApprovalActionType action = ApprovalActionType::approved;
    std::optional<QString> comments;

    // FormatError "Not JSON", "Not an ask Kuvra takes", "Delegate from Kuvra's own approvals",
    // "Approve or reject" or "The comment is too long".
    static BridgeAsk parse(const QString &message);
    // The valid "id" of a message, when it has one; never throws.
    static std::optional<QString> idOf(const QString &message);
};

// {"ok": false, "code": code} with "message" when there is one.
nlohmann::ordered_json bridgeRefused(const QString &code, const std::optional<QString> &message = std::nullopt);
// The script that hands result to the page's kuvraShellReply for the ask id.
QString replyScript(const QString &id, const nlohmann::ordered_json &result);

// Lets the console ask this device to approve or reject a request: the user confirms in the
// decision sheet, the approval key signs, and the decision goes to the Head.
class SigningBridge : public std::enable_shared_from_this<SigningBridge> {
public:
    using Confirm = std::function<QCoro::Task<std::optional<approvals::DecisionResult>>(
        const approvals::PendingDecision &, const BridgeAsk &)>;
    using ShowsConsole = std::function<QCoro::Task<bool>()>;
    using Run = std::function<void(const QString &script)>;

    SigningBridge(std::shared_ptr<PhoneApprovalBackend> backend, Confirm confirm, ShowsConsole showsConsole, Run run,
                  Clock *clock = &Clock::system());

    void setBackend(std::shared_ptr<PhoneApprovalBackend> backend) { backend_ = std::move(backend); }
    bool busy() const { return busy_; }

    // Handles one message of the channel; answers the console at most once.
    QCoro::Task<void> receive(QString message);
    // The result for a valid ask: {"ok": true} or a refusal.
    QCoro::Task<nlohmann::ordered_json> decide(BridgeAsk ask);

private:
    void answer(const QString &id, const nlohmann::ordered_json &result);

    std::shared_ptr<PhoneApprovalBackend> backend_;
    Confirm confirm_;
    ShowsConsole showsConsole_;
    Run run_;
    Clock *clock_;
    bool busy_ = false;
};

} // namespace kuvra
