#pragma once

#include "approval_enums.h"
#include "timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

// A command of the company that the Head holds for approval, as the Head's approval calls give it.
// Records are plain values: fromJson fails at the first key that breaks its rule (TypeError for a
// missing, null or mistyped value, FormatError for a bad time or enumeration text) and makes no
// partial record; toJson leaves out every absent value and cannot fail.
namespace kuvra {

// The flow's settings as a request carries them; written with all four keys.
struct FlowSettings {
    bool isSequential = true;
    OnRejectAction onRejectAction = OnRejectAction::rejectAll;
    bool allowSelfApproval = false;
    bool autoApproveOnTimeout = false;

    static FlowSettings fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    bool operator==(const FlowSettings &) const = default;
};

struct ApprovalRequest {
    QString id;
    QString flowId;
    QString entityType; // the held command's method
    QString entityId;
    QString requesterId;
    std::int64_t currentStep = 0;
    std::int64_t totalSteps = 0;
    ApprovalRequestStatus status = ApprovalRequestStatus::pending;
    ApprovalPriority priority = ApprovalPriority::normal;
    std::optional<Timestamp> dueDate;
    Timestamp submittedAt;
    std::optional<Timestamp> completedAt;
    std::optional<Timestamp> cancelledAt;
    std::optional<QString> cancelledBy;
    std::optional<QString> cancellationReason;
    std::optional<QString> notes;
    // The change's details; its "command", when an object, is the held command itself.
    std::optional<nlohmann::json> metadata;
    FlowSettings flowSettings;
    Timestamp createdAt;
    std::optional<Timestamp> updatedAt;

    static ApprovalRequest fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    bool operator==(const ApprovalRequest &) const = default;
};

} // namespace kuvra
