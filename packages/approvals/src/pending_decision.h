#pragma once

#include "approval/approval_decision.h"
#include "approval/approval_request.h"
#include "approval/approval_request_step.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kuvra::approvals {

class ApprovalBackend;
struct ApprovalLookup;

// What the decision sheet closes with.
struct DecisionResult {
    ApprovalActionType action = ApprovalActionType::approved;
    std::optional<QString> comments;
    bool operator==(const DecisionResult &) const = default;
};

// A request whose step waits for this user's decision, with the lookup read alongside, as the
// back office's signing bridge confirms a decision the web console asks for.
struct PendingDecision {
    ApprovalRequest request;
    ApprovalRequestStep step;
    std::shared_ptr<const ApprovalLookup> lookup;

    // "approval.request", then "approval.inbox" (whatever keys the device holds; the caller checks
    // for an approval key first), then the lookup. CallFailed "forbidden" "This request isn't
    // waiting for your decision." when the request is decided or no step of the user waits on it;
    // any call's failure, or a malformed answer, passes out.
    static QCoro::Task<PendingDecision> read(std::shared_ptr<ApprovalBackend> backend, QString requestId);

    // The decision of the pending step, without a delegate.
    ApprovalDecision decision(const DecisionResult &result, QString actor, Timestamp at) const;
    // The approval key's prompt: "Reject: " or "Approve: " and what().
    QString reason(ApprovalActionType action) const;
    // The label of the request's change.
    QString what() const;
};

} // namespace kuvra::approvals
