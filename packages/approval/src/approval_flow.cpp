/*
 * Converts approval flows, with their steps and rules, between structs and JSON. A flow carries
 * its steps and rules as nested lists, while each of those also has its own conversion and names
 * its flow by id. Reading supplies a fallback for flags and a few other fields, and these
 * fallbacks decide what a record means when it omits the key. Each pair of functions has to keep
 * the same set of keys.
 */
#include "approval_flow.h"

#include "model_fields.h"

namespace kuvra {

using model::value;

// A step with none of the three flags can be delegated, cannot be skipped and is required. The
// hour limits and the quorum have no fallback and stay optional, so a missing number remains
// distinct from 0.
ApprovalStep ApprovalStep::fromJson(const nlohmann::json &json)
{
    const model::Fields f(json);
    return ApprovalStep{
        .id = f.text("id"),
        .flowId = f.text("flow_id"),
        .stepOrder = f.integer("step_order"),
        .name = f.text("name"),
        .approverType = f.enumeration<ApproverType>("approver_type"),
        .approverId = f.optionalText("approver_id"),
        .approverRole = f.optionalText("approver_role"),
        .approverConfig = f.object("approver_config"),
        .canDelegate = f.flag("can_delegate", true),
        .canSkip = f.flag("can_skip", false),
        .skipConditions = f.object("skip_conditions"),
        .isRequired = f.flag("is_required", true),
        .timeoutHours = f.optionalInteger("timeout_hours"),
        .reminderHours = f.optionalInteger("reminder_hours"),
        .quorum = f.optionalInteger("quorum"),
        .escalation = f.object("escalation"),
    };
}

// Plain numbers and flags go in as they are; optional fields, enumerations and text pass through
// value() first.
nlohmann::json ApprovalStep::toJson() const
{
    return model::compact({
        {"id", value(id)},
        {"flow_id", value(flowId)},
        {"step_order", stepOrder},
        {"name", value(name)},
        {"approver_type", value(approverType)},
        {"approver_id", value(approverId)},
        {"approver_role", value(approverRole)},
        {"approver_config", value(approverConfig)},
        {"can_delegate", canDelegate},
        {"can_skip", canSkip},
        {"skip_conditions", value(skipConditions)},
        {"is_required", isRequired},
        {"timeout_hours", value(timeoutHours)},
        {"reminder_hours", value(reminderHours)},
        {"quorum", value(quorum)},
        {"escalation", value(escalation)},
    });
}

// The condition's configuration is read with requiredObject, the action's with object, as only the
// latter is optional. Priority falls back to 0, unlike a step's order, which is read without a
// fallback.
ApprovalRule ApprovalRule::fromJson(const nlohmann::json &json)
{
    const model::Fields f(json);
    return ApprovalRule{
        .id = f.text("id"),
        .flowId = f.text("flow_id"),
        .stepId = f.optionalText("step_id"),
        .name = f.text("name"),
        .conditionType = f.enumeration<RuleConditionType>("condition_type"),
        .conditionConfig = f.requiredObject("condition_config"),
        .action = f.enumeration<RuleAction>("action"),
        .actionConfig = f.object("action_config"),
        .priority = f.integer("priority", 0),
        .isActive = f.flag("is_active", true),
    };
}

// conditionConfig goes in directly, while the optional actionConfig needs value().
nlohmann::json ApprovalRule::toJson() const
{
    return model::compact({
        {"id", value(id)},
        {"flow_id", value(flowId)},
        {"step_id", value(stepId)},
        {"name", value(name)},
        {"condition_type", value(conditionType)},
        {"condition_config", conditionConfig},
        {"action", value(action)},
        {"action_config", value(actionConfig)},
        {"priority", priority},
        {"is_active", isActive},
    });
}

// Without their keys, is_sequential and is_active are true and the other four flags are false, so
// self-approval and approval on timeout must be turned on explicitly. The enumeration type of
// on_reject_action is deduced from its fallback, rejectAll, whose wire text is "reject_all". The
// type arguments of the two lists choose the record type of their entries.
ApprovalFlow ApprovalFlow::fromJson(const nlohmann::json &json)
{
    const model::Fields f(json);
    return ApprovalFlow{
        .id = f.text("id"),
        .name = f.text("name"),
        .code = f.text("code"),
        .entityType = f.text("entity_type"),
        .description = f.optionalText("description"),
        .isSequential = f.flag("is_sequential", true),
        .requireAllApprovers = f.flag("require_all_approvers", false),
        .autoApproveOnTimeout = f.flag("auto_approve_on_timeout", false),
        .timeoutHours = f.optionalInteger("timeout_hours"),
        .onRejectAction = f.enumeration("on_reject_action", OnRejectAction::rejectAll),
        .nodeId = f.optionalText("node_id"),
        .isActive = f.flag("is_active", true),
        .isDefault = f.flag("is_default", false),
        .allowSelfApproval = f.flag("allow_self_approval", false),
        .metadata = f.object("metadata"),
        .createdBy = f.optionalText("created_by"),
        .updatedBy = f.optionalText("updated_by"),
        .createdAt = f.time("created_at"),
        .updatedAt = f.optionalTime("updated_at"),
        .steps = f.list<ApprovalStep>("steps"),
        .rules = f.list<ApprovalRule>("rules"),
    };
}

// Flags are handed on even when they hold their fallback values, so what was read from a missing
// key is passed along here as an explicit true or false.
nlohmann::json ApprovalFlow::toJson() const
{
    return model::compact({
        {"id", value(id)},
        {"name", value(name)},
        {"code", value(code)},
        {"entity_type", value(entityType)},
        {"description", value(description)},
        {"is_sequential", isSequential},
        {"require_all_approvers", requireAllApprovers},
        {"auto_approve_on_timeout", autoApproveOnTimeout},
        {"timeout_hours", value(timeoutHours)},
        {"on_reject_action", value(onRejectAction)},
        {"node_id", value(nodeId)},
        {"is_active", isActive},
        {"is_default", isDefault},
        {"allow_self_approval", allowSelfApproval},
        {"metadata", value(metadata)},
        {"created_by", value(createdBy)},
        {"updated_by", value(updatedBy)},
        {"created_at", value(createdAt)},
        {"updated_at", value(updatedAt)},
        {"steps", value(steps)},
        {"rules", value(rules)},
    });
}

} // namespace kuvra
