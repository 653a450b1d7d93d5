#pragma once

#include "attendance/records/moment.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace kuvra {

// What the Head noticed about a punch; on the wire each flag is its name.
enum class PunchFlag { offline, outside, inaccurate, mocked, noLocation };

std::string_view punchFlagName(PunchFlag flag);
// FormatError "Unknown punch flag" for a name that is none of them.
PunchFlag punchFlagFromName(std::string_view name);
// The flag's label in the app's language.
QString punchFlagLabel(PunchFlag flag);

// One attendance punch as the Head keeps it.
struct Punch {
    QString id;
    QString person;
    // "in", or anything else, which shows as a clock-out.
    QString kind;
    Moment at;
    Moment received;
    std::optional<QString> device;
    QString via = QStringLiteral("shop");
    std::optional<QString> location;
    std::optional<std::int64_t> distanceM;
    std::optional<std::int64_t> accuracyM;
    bool mocked = false;
    std::set<PunchFlag> flags;

    // TypeError for a missing required key or a key of the wrong JSON kind, FormatError for a
    // moment that does not parse or an unknown flag. Unknown keys are ignored.
    static Punch fromJson(const nlohmann::json &json);
    // All twelve keys, in order; absent optional values as null.
    nlohmann::ordered_json toJson() const;

    bool operator==(const Punch &other) const = default;
};

} // namespace kuvra
