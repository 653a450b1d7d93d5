#pragma once

#include "timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace kuvra {

// A person's named delegate for a period. The period's days are kept as the Head writes them.
// Read and written like every approval record (see approval_request.h).
struct ApprovalDelegate {
    QString id;
    QString delegatorId;
    QString delegateId;
    std::optional<QString> flowId; // none: every flow
    QString validFrom;
    QString validUntil;
    std::optional<QString> reason;
    bool isActive = true;
    Timestamp createdAt;
    std::optional<Timestamp> updatedAt;

    static ApprovalDelegate fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    bool operator==(const ApprovalDelegate &) const = default;
};

} // namespace kuvra
