/*
 * Turns the JSON of a held request into an ApprovalRequest and back. Reading wraps the object in a
 * Fields reader that checks one key after another, and the nested flow settings get a reader of
 * their own. Writing gives each member its JSON form, null for an absent one, and then drops the
 * nulls. The key names must agree in both directions, or a value would be written under another
 * name than it was read from.
 */
#include "approval_request.h"

#include "model_fields.h"

namespace kuvra {

using model::Fields;
using model::value;

namespace {

FlowSettings flowSettingsIn(const Fields &f)
{
    // The object is an owned copy, which keeps it alive while FlowSettings reads it by reference.
    // An absent or null key gives the same settings as an empty object, because the member
    // defaults equal the fallbacks below; change both together.
    const auto settings = f.object("flow_settings");
    return settings ? FlowSettings::fromJson(*settings) : FlowSettings{};
}

} // namespace

FlowSettings FlowSettings::fromJson(const nlohmann::json &json)
{
    const Fields f(json);
    return FlowSettings{
        .isSequential = f.flag("is_sequential", true),
        .onRejectAction = f.enumeration("on_reject_action", OnRejectAction::rejectAll),
        .allowSelfApproval = f.flag("allow_self_approval", false),
        .autoApproveOnTimeout = f.flag("auto_approve_on_timeout", false),
    };
}

nlohmann::json FlowSettings::toJson() const
{
    return {
        {"is_sequential", isSequential},
        {"on_reject_action", value(onRejectAction)},
        {"allow_self_approval", allowSelfApproval},
        {"auto_approve_on_timeout", autoApproveOnTimeout},
    };
}

// An absent priority reads as normal, but status has no fallback and must be present.
ApprovalRequest ApprovalRequest::fromJson(const nlohmann::json &json)
{
    const Fields f(json);
    // Braced initialisers run in order, so the first key that breaks its rule is the one reported.
    return ApprovalRequest{
        .id = f.text("id"),
        .flowId = f.text("flow_id"),
        .entityType = f.text("entity_type"),
        .entityId = f.text("entity_id"),
        .requesterId = f.text("requester_id"),
        .currentStep = f.integer("current_step"),
        .totalSteps = f.integer("total_steps"),
        .status = f.enumeration<ApprovalRequestStatus>("status"),
        .priority = f.enumeration("priority", ApprovalPriority::normal),
        .dueDate = f.optionalTime("due_date"),
        .submittedAt = f.time("submitted_at"),
        .completedAt = f.optionalTime("completed_at"),
        .cancelledAt = f.optionalTime("cancelled_at"),
        .cancelledBy = f.optionalText("cancelled_by"),
        .cancellationReason = f.optionalText("cancellation_reason"),
        .notes = f.optionalText("notes"),
        .metadata = f.object("metadata"),
        .flowSettings = flowSettingsIn(f),
        .createdAt = f.time("created_at"),
        .updatedAt = f.optionalTime("updated_at"),
    };
}

nlohmann::json ApprovalRequest::toJson() const
{
    // The integers and the nested settings go in directly because they have no absent state. A
    // request read without flow_settings is therefore written with them, at their defaults.
    return model::compact({
        {"id", value(id)},
        {"flow_id", value(flowId)},
        {"entity_type", value(entityType)},
        {"entity_id", value(entityId)},
        {"requester_id", value(requesterId)},
        {"current_step", currentStep},
        {"total_steps", totalSteps},
        {"status", value(status)},
        {"priority", value(priority)},
        {"due_date", value(dueDate)},
        {"submitted_at", value(submittedAt)},
        {"completed_at", value(completedAt)},
        {"cancelled_at", value(cancelledAt)},
        {"cancelled_by", value(cancelledBy)},
        {"cancellation_reason", value(cancellationReason)},
        {"notes", value(notes)},
        {"metadata", value(metadata)},
        {"flow_settings", flowSettings.toJson()},
        {"created_at", value(createdAt)},
        {"updated_at", value(updatedAt)},
    });
}

} // namespace kuvra
