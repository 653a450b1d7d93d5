#pragma once

#include "approval_enums.h"
#include "timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// The definition of an approval flow for one method, with its steps and routing rules. Read and
// written like every approval record (see approval_request.h). Objects whose content is the Head's
// (approver configuration, conditions, escalation, metadata) pass through untouched.
namespace kuvra {

struct ApprovalStep {
    QString id;
    QString flowId;
    std::int64_t stepOrder = 0;
    QString name;
    ApproverType approverType = ApproverType::user;
    std::optional<QString> approverId;
    std::optional<QString> approverRole;
    std::optional<nlohmann::json> approverConfig;
    bool canDelegate = true;
    bool canSkip = false;
    std::optional<nlohmann::json> skipConditions;
    bool isRequired = true;
    std::optional<std::int64_t> timeoutHours;
    std::optional<std::int64_t> reminderHours;
    std::optional<std::int64_t> quorum; // unlike a request step's, no default
    std::optional<nlohmann::json> escalation;

    static ApprovalStep fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    bool operator==(const ApprovalStep &) const = default;
};

struct ApprovalRule {
    QString id;
    QString flowId;
    std::optional<QString> stepId;
    QString name;
    RuleConditionType conditionType = RuleConditionType::fieldValue;
    nlohmann::json conditionConfig = nlohmann::json::object();
    RuleAction action = RuleAction::addStep;
    std::optional<nlohmann::json> actionConfig;
    std::int64_t priority = 0;
    bool isActive = true;

    static ApprovalRule fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    bool operator==(const ApprovalRule &) const = default;
};

struct ApprovalFlow {
    QString id;
    QString name;
    QString code;
    QString entityType; // the method the flow holds
    std::optional<QString> description;
    bool isSequential = true;
    bool requireAllApprovers = false;
    bool autoApproveOnTimeout = false;
    std::optional<std::int64_t> timeoutHours;
    OnRejectAction onRejectAction = OnRejectAction::rejectAll;
    std::optional<QString> nodeId;
    bool isActive = true;
    bool isDefault = false;
    bool allowSelfApproval = false;
    std::optional<nlohmann::json> metadata;
    std::optional<QString> createdBy;
    std::optional<QString> updatedBy;
    Timestamp createdAt;
    std::optional<Timestamp> updatedAt;
    std::vector<ApprovalStep> steps; // in the answer's order
    std::vector<ApprovalRule> rules;

    static ApprovalFlow fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    bool operator==(const ApprovalFlow &) const = default;
};

} // namespace kuvra
