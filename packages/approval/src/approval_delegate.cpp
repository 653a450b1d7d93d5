/*
 * Converts a delegation between its struct and JSON; the two functions list the same ten keys and
 * have to change together.
 */
#include "approval_delegate.h"

#include "model_fields.h"

namespace kuvra {

using model::value;

// The validity bounds are read as text while the created and updated times are parsed. The
// fallback for is_active matches the struct's own default, so a record without the key counts as
// active.
ApprovalDelegate ApprovalDelegate::fromJson(const nlohmann::json &json)
{
    const model::Fields f(json);
    return ApprovalDelegate{
        .id = f.text("id"),
        .delegatorId = f.text("delegator_id"),
        .delegateId = f.text("delegate_id"),
        .flowId = f.optionalText("flow_id"),
        .validFrom = f.text("valid_from"),
        .validUntil = f.text("valid_until"),
        .reason = f.optionalText("reason"),
        .isActive = f.flag("is_active", true),
        .createdAt = f.time("created_at"),
        .updatedAt = f.optionalTime("updated_at"),
    };
}

nlohmann::json ApprovalDelegate::toJson() const
{
    return model::compact({
        {"id", value(id)},
        {"delegator_id", value(delegatorId)},
        {"delegate_id", value(delegateId)},
        {"flow_id", value(flowId)},
        {"valid_from", value(validFrom)},
        {"valid_until", value(validUntil)},
        {"reason", value(reason)},
        {"is_active", isActive},
        {"created_at", value(createdAt)},
        {"updated_at", value(updatedAt)},
    });
}

} // namespace kuvra
