#pragma once

#include "approval/approval_action.h"
#include "approval/approval_request.h"
#include "approval/approval_request_step.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace kuvra::approvals {

// One request as the request page shows it.
struct RequestRead {
    ApprovalRequest request;
    std::vector<ApprovalRequestStep> steps; // in the Head's order
    std::vector<ApprovalAction> actions; // the history, in the Head's order
    std::optional<ApprovalRequestStep> mine; // the step that waits for this user's decision
};

// The request of an "approval.request" answer; TypeError or FormatError when it is malformed.
ApprovalRequest requestOfAnswer(const nlohmann::json &answer);
// Of an "approval.inbox" answer (entries of "request" and "step", every step read), the last step
// that belongs to requestId.
std::optional<ApprovalRequestStep> inboxStepFor(const nlohmann::json &inbox, const QString &requestId);

} // namespace kuvra::approvals
