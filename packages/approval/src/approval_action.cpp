/*
 * Converts one history entry between its struct and a JSON object with snake_case keys; both
 * directions name the same eleven keys, so a new field needs a line in each.
 */
#include "approval_action.h"

#include "model_fields.h"

namespace kuvra {

using model::value;

// Designated initializers must follow the struct's declaration order, so a field moved there has
// to move here too.
ApprovalAction ApprovalAction::fromJson(const nlohmann::json &json)
{
    const model::Fields f(json);
    return ApprovalAction{
        .id = f.text("id"),
        .requestId = f.text("request_id"),
        .requestStepId = f.optionalText("request_step_id"),
        .action = f.enumeration<ApprovalActionType>("action"),
        .actorId = f.text("actor_id"),
        .comments = f.optionalText("comments"),
        .previousStatus = f.optionalText("previous_status"),
        .newStatus = f.optionalText("new_status"),
        .metadata = f.object("metadata"),
        .proof = f.object("proof"),
        .createdAt = f.time("created_at"),
    };
}

// The order of the keys has no effect on the result, as nlohmann::json sorts an object's keys.
nlohmann::json ApprovalAction::toJson() const
{
    return model::compact({
        {"id", value(id)},
        {"request_id", value(requestId)},
        {"request_step_id", value(requestStepId)},
        {"action", value(action)},
        {"actor_id", value(actorId)},
        {"comments", value(comments)},
        {"previous_status", value(previousStatus)},
        {"new_status", value(newStatus)},
        {"metadata", value(metadata)},
        {"proof", value(proof)},
        {"created_at", value(createdAt)},
    });
}

} // namespace kuvra
