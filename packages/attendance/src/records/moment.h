#pragma once

#include <QString>

#include <chrono>

namespace kuvra {

// A point in time to the microsecond, as attendance records carry them.
using Moment = std::chrono::sys_time<std::chrono::microseconds>;

Moment momentFromMs(std::int64_t msSinceEpoch);

// UTC ISO-8601 with milliseconds, and microseconds only when there are any:
// "2026-12-15T01:02:03.004Z", "2026-12-15T01:02:03.004005Z".
QString writeMoment(Moment moment);

// ISO-8601 date and time: "YYYY-MM-DD", then "T" or a blank and "HH:MM", ":SS" and a fraction
// optional, then "Z" or an offset (+HH:MM, +HHMM, +HH) for a moment in UTC, or nothing for local
// time. A date alone is local midnight. FormatError "Not a moment" for anything else.
Moment parseMoment(const QString &text);

// The moment in local time as every attendance screen shows it: the short date and the short
// time of day of the app's language, one blank between them.
QString when(Moment moment);
// The short time of day alone ("08.05", "8:05 AM"), in local time.
QString timeOfDay(Moment moment);

} // namespace kuvra
