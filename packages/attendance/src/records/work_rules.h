#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>

namespace kuvra {

// The company's attendance policy. The defaults stand in while the Head cannot be reached.
struct AttendancePolicy {
    // How late, in hours, attendance may still be sent.
    std::int64_t offlineLimitHours = 24;
    bool requireLocation = true;

    // Missing or null keys take the defaults; TypeError for a key of the wrong kind.
    static AttendancePolicy fromJson(const nlohmann::json &json);
    nlohmann::ordered_json toJson() const;

    bool operator==(const AttendancePolicy &other) const = default;
};

// A place where people work, with its radius; none for branch means every branch.
struct WorkLocation {
    QString id;
    QString name;
    std::int64_t latE6 = 0;
    std::int64_t lngE6 = 0;
    std::int64_t radiusM = 100;
    std::optional<QString> branch;
    bool active = true;

    // "id", "lat_e6" and "lng_e6" are required; TypeError for a missing one or a key of the wrong
    // kind.
    static WorkLocation fromJson(const nlohmann::json &json);
    // "branch" as null when there is none.
    nlohmann::ordered_json toJson() const;

    bool operator==(const WorkLocation &other) const = default;
};

} // namespace kuvra
