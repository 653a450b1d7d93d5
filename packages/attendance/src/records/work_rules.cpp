/*
 * Reads and writes the attendance policy and the work locations. Reading starts from a
 * default-constructed struct and replaces what the JSON gives, so the defaults stand in the header
 * alone. Writing puts out the values in force, so a default taken on reading becomes an explicit
 * key.
 */
#include "work_rules.h"

#include "record_fields.h"

#include "sync/json_read.h"

namespace kuvra {

AttendancePolicy AttendancePolicy::fromJson(const nlohmann::json &json)
{
    json::requireObject(json, "Attendance policy");
    AttendancePolicy policy;
    // Falls back on the member's own initial value: without the key the limit stays 24.
    policy.offlineLimitHours = json::optionalInt(json, "offline_limit_hours").value_or(policy.offlineLimitHours);
    policy.requireLocation = json::optionalBool(json, "require_location").value_or(policy.requireLocation);
    return policy;
}

nlohmann::ordered_json AttendancePolicy::toJson() const
{
    return {{"offline_limit_hours", offlineLimitHours}, {"require_location", requireLocation}};
}

WorkLocation WorkLocation::fromJson(const nlohmann::json &json)
{
    json::requireObject(json, "Work location");
    WorkLocation location;
    location.id = records::text(json, "id");
    location.name = records::optionalText(json, "name").value_or(QString());
    // Coordinates have no fallback, since 0 is itself a real latitude and longitude and would pass
    // for a place.
    location.latE6 = json::requireInt(json, "lat_e6");
    location.lngE6 = json::requireInt(json, "lng_e6");
    location.radiusM = json::optionalInt(json, "radius_m").value_or(location.radiusM);
    location.branch = records::optionalText(json, "branch");
    location.active = json::optionalBool(json, "active").value_or(location.active);
    return location;
}

nlohmann::ordered_json WorkLocation::toJson() const
{
    return {{"id", id.toStdString()},   {"name", name.toStdString()},     {"lat_e6", latE6},
            {"lng_e6", lngE6},          {"radius_m", radiusM},            {"branch", records::orNull(branch)},
            {"active", active}};
}

} // namespace kuvra
