/*
 * Maps one step of a request between JSON and ApprovalRequestStep. fromJson takes the keys through
 * one Fields reader, and the method chosen for a key decides whether its absence is an error, a
 * default or an empty optional. toJson builds the same keys and lets compact drop those without a
 * value.
 */
#include "approval_request_step.h"

#include "model_fields.h"

namespace kuvra {

using model::value;

ApprovalRequestStep ApprovalRequestStep::fromJson(const nlohmann::json &json)
{
    const model::Fields f(json);
    // An absent quorum becomes 1, while absent hours stay empty, so that no timeout remains
    // distinct from a timeout of 0. Designated initialisers must follow the order of the struct's
    // members, so a new member goes in the same place in both.
    return ApprovalRequestStep{
        .id = f.text("id"),
        .requestId = f.text("request_id"),
        .stepId = f.text("step_id"),
        .stepOrder = f.integer("step_order"),
        .name = f.optionalText("name"),
        .quorum = f.integer("quorum", 1),
        .canDelegate = f.flag("can_delegate", true),
        .timeoutHours = f.optionalInteger("timeout_hours"),
        .reminderHours = f.optionalInteger("reminder_hours"),
        .escalation = f.object("escalation"),
        .assignedTo = f.text("assigned_to"),
        .delegatedTo = f.optionalText("delegated_to"),
        .delegatedBy = f.optionalText("delegated_by"),
        .delegatedAt = f.optionalTime("delegated_at"),
        .escalatedTo = f.optionalText("escalated_to"),
        .status = f.enumeration<RequestStepStatus>("status"),
        .startedAt = f.optionalTime("started_at"),
        .completedAt = f.optionalTime("completed_at"),
        .dueAt = f.optionalTime("due_at"),
        .remindedAt = f.optionalTime("reminded_at"),
        .comments = f.optionalText("comments"),
        .createdAt = f.time("created_at"),
    };
}

nlohmann::json ApprovalRequestStep::toJson() const
{
    // Defaults filled in on reading are written out: a step read without a quorum comes back with
    // 1.
    return model::compact({
        {"id", value(id)},
        {"request_id", value(requestId)},
        {"step_id", value(stepId)},
        {"step_order", stepOrder},
        {"name", value(name)},
        {"quorum", quorum},
        {"can_delegate", canDelegate},
        {"timeout_hours", value(timeoutHours)},
        {"reminder_hours", value(reminderHours)},
        {"escalation", value(escalation)},
        {"assigned_to", value(assignedTo)},
        {"delegated_to", value(delegatedTo)},
        {"delegated_by", value(delegatedBy)},
        {"delegated_at", value(delegatedAt)},
        {"escalated_to", value(escalatedTo)},
        {"status", value(status)},
        {"started_at", value(startedAt)},
        {"completed_at", value(completedAt)},
        {"due_at", value(dueAt)},
        {"reminded_at", value(remindedAt)},
        {"comments", value(comments)},
        {"created_at", value(createdAt)},
    });
}

} // namespace kuvra
