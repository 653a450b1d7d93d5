#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kuvra {

// A point in time as the approval records hold it: UTC, to the microsecond, because the Head's
// texts may carry microseconds and a record must write back what it read.
using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

// The whole milliseconds since the Unix epoch at or before time (the floor, also before 1970).
std::int64_t floorMilliseconds(Timestamp time);

// ISO-8601 in UTC: date, "T", hours, minutes, seconds, "." and three digits of milliseconds, three
// more of microseconds only when the time has them, then "Z". Years outside 0000-9999 are written
// with a sign and six digits.
std::string isoText(Timestamp time);

// An ISO-8601 date with an optional time of day ("T", "t" or a space, then hh:mm, optional :ss and
// an optional fraction of any length, of which microseconds are kept) and an optional zone ("Z",
// "z", ±hh, ±hhmm, ±hh:mm). A text without a zone is local time. Fails with FormatError for any
// other text, a date or time that does not exist, or one more than 100,000,000 days from 1970.
Timestamp parseIsoTime(std::string_view text);

} // namespace kuvra
