#pragma once

#include "approval_enums.h"
#include "timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace kuvra {

// One entry of a request's history. The statuses are kept as text, as the Head writes them.
// Read and written like every approval record (see approval_request.h).
struct ApprovalAction {
    QString id;
    QString requestId;
    std::optional<QString> requestStepId;
    ApprovalActionType action = ApprovalActionType::submitted;
    QString actorId;
    std::optional<QString> comments;
    std::optional<QString> previousStatus;
    std::optional<QString> newStatus;
    std::optional<nlohmann::json> metadata;
    std::optional<nlohmann::json> proof;
    Timestamp createdAt;

    static ApprovalAction fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    bool operator==(const ApprovalAction &) const = default;
};

} // namespace kuvra
