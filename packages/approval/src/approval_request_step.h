#pragma once

#include "approval_enums.h"
#include "timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace kuvra {

// One step of one request in its present state. Read and written like every approval record
// (see approval_request.h).
struct ApprovalRequestStep {
    QString id;
    QString requestId;
    QString stepId; // the flow step it comes from
    std::int64_t stepOrder = 0;
    std::optional<QString> name;
    std::int64_t quorum = 1;
    bool canDelegate = true;
    std::optional<std::int64_t> timeoutHours;
    std::optional<std::int64_t> reminderHours;
    std::optional<nlohmann::json> escalation;
    QString assignedTo;
    std::optional<QString> delegatedTo;
    std::optional<QString> delegatedBy;
    std::optional<Timestamp> delegatedAt;
    std::optional<QString> escalatedTo;
    RequestStepStatus status = RequestStepStatus::pending;
    std::optional<Timestamp> startedAt;
    std::optional<Timestamp> completedAt;
    std::optional<Timestamp> dueAt;
    std::optional<Timestamp> remindedAt;
    std::optional<QString> comments;
    Timestamp createdAt;

    static ApprovalRequestStep fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    bool operator==(const ApprovalRequestStep &) const = default;
};

} // namespace kuvra
