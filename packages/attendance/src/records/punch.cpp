/*
 * Translates a punch between its JSON object and the struct, and its flags between enum, wire name
 * and label. Reading goes through the shared field readers, which throw on a bad field, so a
 * caller gets a whole punch or none. Writing emits every key, with null for an absent optional
 * value, and takes flag names from the same function that reading compares against.
 */
#include "punch.h"

#include "attendance_strings.h"
#include "record_fields.h"

#include "sync/errors.h"
#include "sync/json_read.h"

namespace kuvra {

// The names are string literals, so the returned view stays valid for the whole run.
std::string_view punchFlagName(PunchFlag flag)
{
    switch (flag) {
    case PunchFlag::offline: return "offline";
    case PunchFlag::outside: return "outside";
    case PunchFlag::inaccurate: return "inaccurate";
    case PunchFlag::mocked: return "mocked";
    case PunchFlag::noLocation: return "noLocation";
    }
    return "offline";
}

// Compares against punchFlagName for each listed flag, so the spelling lives in one place and case
// matters. A new flag has to be added to this list as well, or its name will be refused.
PunchFlag punchFlagFromName(std::string_view name)
{
    for (PunchFlag flag : {PunchFlag::offline, PunchFlag::outside, PunchFlag::inaccurate, PunchFlag::mocked,
                           PunchFlag::noLocation}) {
        if (punchFlagName(flag) == name)
            return flag;
    }
    throw FormatError("Unknown punch flag");
}

// The labels are fetched on each call, and the result is for display; the wire name comes from
// punchFlagName.
QString punchFlagLabel(PunchFlag flag)
{
    const auto &labels = attendanceStrings().current().flags;
    switch (flag) {
    case PunchFlag::offline: return labels.offline;
    case PunchFlag::outside: return labels.outside;
    case PunchFlag::inaccurate: return labels.inaccurate;
    case PunchFlag::mocked: return labels.mocked;
    case PunchFlag::noLocation: return labels.noLocation;
    }
    return QString();
}

Punch Punch::fromJson(const nlohmann::json &json)
{
    using namespace records;
    json::requireObject(json, "Punch");
    Punch punch;
    punch.id = text(json, "id");
    punch.person = text(json, "person");
    punch.kind = text(json, "kind");
    punch.at = moment(json, "at");
    punch.received = moment(json, "received");
    punch.device = optionalText(json, "device");
    // Missing and null both become "shop", so a punch read without the key is written back with
    // it.
    punch.via = optionalText(json, "via").value_or(QStringLiteral("shop"));
    punch.location = optionalText(json, "location");
    punch.distanceM = json::optionalInt(json, "distance_m");
    punch.accuracyM = json::optionalInt(json, "accuracy_m");
    punch.mocked = json::optionalBool(json, "mocked").value_or(false);
    // Missing or null leaves the set empty. Duplicates collapse: ["mocked", "offline", "mocked"]
    // is kept as two flags.
    const auto flags = json.find("flags");
    if (flags != json.end() && !flags->is_null()) {
        if (!flags->is_array())
            throw TypeError("Field \"flags\" is not a list (" + json::kindName(*flags) + ")");
        for (const nlohmann::json &flag : *flags) {
            // Checked first so that a wrong kind is reported as TypeError rather than as the JSON
            // library's own exception.
            if (!flag.is_string())
                throw TypeError("A punch flag is not a string (" + json::kindName(flag) + ")");
            punch.flags.insert(punchFlagFromName(flag.get<std::string>()));
        }
    }
    return punch;
}

nlohmann::ordered_json Punch::toJson() const
{
    using records::orNull;
    // Started as an array so that a punch with no flags writes [] and not null. The set yields
    // flags in enum order, whatever order they were read in.
    nlohmann::ordered_json flagNames = nlohmann::ordered_json::array();
    for (PunchFlag flag : flags)
        flagNames.push_back(std::string(punchFlagName(flag)));
    return {
        {"id", id.toStdString()},
        {"person", person.toStdString()},
        {"kind", kind.toStdString()},
        {"at", writeMoment(at).toStdString()},
        {"received", writeMoment(received).toStdString()},
        {"device", orNull(device)},
        {"via", via.toStdString()},
        {"location", orNull(location)},
        {"distance_m", orNull(distanceM)},
        {"accuracy_m", orNull(accuracyM)},
        {"mocked", mocked},
        {"flags", std::move(flagNames)},
    };
}

} // namespace kuvra
