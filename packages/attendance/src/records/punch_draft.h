#pragma once

#include "attendance/records/moment.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>

namespace kuvra {

// Whole millionths of a degree: degrees times 1,000,000, halves rounded away from zero.
// ArgumentError (argument "degrees") when the product is not a finite number.
std::int64_t toE6(double degrees);

// Where the device was at a punch.
struct PositionFix {
    std::int64_t latE6 = 0;
    std::int64_t lngE6 = 0;
    std::int64_t accuracyM = 0;
    bool mocked = false;

    nlohmann::ordered_json toJson() const;

    bool operator==(const PositionFix &other) const = default;
};

// A punch made on this device that the Head has not taken yet. It keeps the position as the
// JSON object it was written as (a PositionFix's). Its JSON form is both the stored form and the argument of the
// Head's punch command.
struct PunchDraft {
    QString id;
    QString kind;
    Moment at;
    std::optional<nlohmann::json> position;

    // "id", "kind" and "at" are required text ("at" a moment); "position", when present and not
    // null, an object. TypeError or FormatError otherwise.
    static PunchDraft fromJson(const nlohmann::json &json);
    // "position" only when there is one.
    nlohmann::ordered_json toJson() const;

    bool operator==(const PunchDraft &other) const = default;
};

} // namespace kuvra
