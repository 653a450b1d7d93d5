/*
 * Converts a leave type from and to the Head's JSON, filling in defaults for what is missing.
 */
#include "leave_type.h"

#include "sync/json_read.h"

namespace kuvra::leave {

LeaveType LeaveType::fromJson(const nlohmann::json &json)
{
    json::requireObject(json, "A leave type");
    LeaveType type;
    type.id = QString::fromStdString(json::requireString(json, "id"));
    type.name = QString::fromStdString(json::optionalString(json, "name").value_or(std::string()));
    // A missing number becomes 0, which typeDetails shows as no limit.
    type.daysPerYear = json::optionalInt(json, "days_per_year").value_or(0);
    type.paid = json::optionalBool(json, "paid").value_or(true);
    type.active = json::optionalBool(json, "active").value_or(true);
    return type;
}

nlohmann::ordered_json LeaveType::toJson() const
{
    // ordered_json keeps keys as inserted; plain json would sort them by name.
    nlohmann::ordered_json ordered;
    ordered["id"] = id.toStdString();
    ordered["name"] = name.toStdString();
    ordered["days_per_year"] = daysPerYear;
    ordered["paid"] = paid;
    ordered["active"] = active;
    return ordered;
}

} // namespace kuvra::leave
