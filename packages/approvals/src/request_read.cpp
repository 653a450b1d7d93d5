/*
 * Turns raw request and inbox answers into typed records. An inbox that is not a list throws,
 * while a list without a matching step gives none.
 */
#include "request_read.h"

#include "sync/errors.h"
#include "sync/json_read.h"

namespace kuvra::approvals {

ApprovalRequest requestOfAnswer(const nlohmann::json &answer)
{
    json::requireObject(answer, "The request answer");
    return ApprovalRequest::fromJson(json::requireObjectField(answer, "request"));
}

std::optional<ApprovalRequestStep> inboxStepFor(const nlohmann::json &inbox, const QString &requestId)
{
    if (!inbox.is_array())
        throw TypeError("The inbox is not a list (" + json::kindName(inbox) + ")");
    std::optional<ApprovalRequestStep> mine;
    for (const nlohmann::json &entry : inbox) {
        json::requireObject(entry, "An inbox entry");
        ApprovalRequestStep step = ApprovalRequestStep::fromJson(json::requireObjectField(entry, "step"));
        // The loop goes on after a match, so later entries are still parsed and the last matching
        // step wins.
        if (step.requestId == requestId)
            mine = std::move(step);
    }
    return mine;
}

} // namespace kuvra::approvals
