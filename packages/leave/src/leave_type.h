#pragma once

#include <nlohmann/json.hpp>
#include <QString>

#include <cstdint>

namespace kuvra::leave {

// One leave type of the company, as the Head lists it. A daysPerYear of 0 or less means the type
// has no yearly limit; active false means it is no longer in use.
struct LeaveType {
    QString id;
    QString name;
    std::int64_t daysPerYear = 0;
    bool paid = true;
    bool active = true;

    // "id" is required; absent (or null) "name", "days_per_year", "paid" and "active" take
    // "", 0, true and true. A present value of another kind fails with TypeError.
    static LeaveType fromJson(const nlohmann::json &json);
    // All five keys, in the order id, name, days_per_year, paid, active.
    nlohmann::ordered_json toJson() const;

    bool operator==(const LeaveType &) const = default;
};

} // namespace kuvra::leave
