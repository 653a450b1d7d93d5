/*
 * Reads and writes the daily window and tests moments against it by reducing both the moment and
 * the clock's offset to minutes within one day.
 */
#include "quiet_hours.h"

#include "sync/errors.h"
#include "sync/json_read.h"

namespace kuvra {
namespace {

constexpr std::int64_t minutesPerDay = 24 * 60;

int minuteOfDay(const nlohmann::json &json, const char *key, int fallback)
{
    const auto it = json.find(key);
    if (it == json.end())
        return fallback;
    const std::optional<std::int64_t> minute = json::asInt(*it);
    return minute && *minute >= 0 && *minute < minutesPerDay ? int(*minute) : fallback;
}

// The % operator keeps the sign of value, so -1 in a day of 1440 minutes would stay -1; here it
// becomes 1439.
std::int64_t floorMod(std::int64_t value, std::int64_t modulus)
{
    const std::int64_t rest = value % modulus;
    return rest < 0 ? rest + modulus : rest;
}

} // namespace

QuietHours QuietHours::fromJson(const nlohmann::json &json)
{
    json::requireObject(json, "Quiet hours");
    QuietHours hours;
    hours.from = minuteOfDay(json, "from", hours.from);
    hours.to = minuteOfDay(json, "to", hours.to);
    if (const std::optional<std::int64_t> offset = json::optionalInt(json, "offset"))
        hours.offset = std::chrono::minutes(*offset);
    return hours;
}

nlohmann::json QuietHours::toJson() const
{
    return {{"from", from}, {"to", to}, {"offset", std::int64_t(offset.count())}};
}

bool QuietHours::contains(const QDateTime &moment) const
{
    const std::int64_t utcMinute = floorMod(moment.toMSecsSinceEpoch(), minutesPerDay * 60'000) / 60'000;
    // With an offset of 420, 19:30 UTC is minute 1170, and 1590 wraps to 150, inside the default
    // window.
    const std::int64_t minute = floorMod(utcMinute + floorMod(offset.count(), minutesPerDay), minutesPerDay);
    if (from == to)
        return true;
    if (from < to)
        return minute >= from && minute < to;
    // Past midnight either side is enough: from 1320 to 120 holds 1380 and 60, but not 120.
    return minute >= from || minute < to;
}

} // namespace kuvra
