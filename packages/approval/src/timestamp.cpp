/*
 * Converts between ISO-8601 text and a count of microseconds since 1970. Parsing runs in stages:
 * scan checks the syntax and the ranges of the fields, the date becomes a day count, and the zone
 * offset or the C library's local zone turns that into UTC seconds. Writing goes the other way,
 * splitting the count into a day and a time of day. Both directions share the same day arithmetic,
 * so daysFromCivil and civilFromDays must stay exact inverses.
 */
#include "timestamp.h"

#include "sync/errors.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>

namespace kuvra {
namespace {

using std::int64_t;

constexpr int64_t microsPerSecond = 1'000'000;
constexpr int64_t microsPerDay = 86'400 * microsPerSecond;
// Beyond this the microsecond count of a time would leave 64 bits soon.
constexpr int64_t dayLimit = 100'000'000;

// Rounds towards minus infinity where plain division rounds towards zero, so times before 1970
// fall in the right day: -1 / 86400 gives 0, this gives -1.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t year, int month, int day)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. For 1970-01-01 the year is 1969, era 4, year of era 369 and day of year
    // 306, so the day of era is 135080, and 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2;
    const int64_t era = floorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct Civil {
    int64_t year;
    int month;
    int day;
};

Civil civilFromDays(int64_t days)
{
    days += 719468;
    const int64_t era = floorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. For day 0 the day of era is 135080, and
    // (135080 - 92 + 3 - 0) / 365 = 369, which leads back to 1970 after the January correction
    // below.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yearOfEra + era * 400 + (month <= 2), month, day};
}

bool isLeap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The month must be 1 to 12, as it indexes the table; scan tests the month first.
int daysInMonth(int64_t year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return i_ == text_.size(); }
    bool peekIs(std::string_view any) const
    {
        return !atEnd() && any.find(text_[i_]) != std::string_view::npos;
    }
    bool take(std::string_view any)
    {
        if (!peekIs(any))
            return false;
        ++i_;
        return true;
    }
    // Does not check for the end, so a peek must come before it.
    char next() { return text_[i_++]; }
    bool peekDigit() const { return !atEnd() && text_[i_] >= '0' && text_[i_] <= '9'; }

    // Digits read before a failure stay consumed; scan gives up at once, so nothing needs to be
    // put back.
    std::optional<int64_t> digits(std::size_t count)
    {
        int64_t value = 0;
        for (std::size_t k = 0; k < count; ++k) {
            if (!peekDigit())
                return std::nullopt;
            value = value * 10 + (next() - '0');
        }
        return value;
    }

private:
    std::string_view text_;
    std::size_t i_ = 0;
};

struct Fields {
    int64_t year = 0;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int64_t micros = 0;
    std::optional<int64_t> offsetSeconds; // none: local time
};

std::optional<Fields> scan(std::string_view text)
{
    Scanner in(text);
    Fields f;
    // A signed year needs exactly six digits, an unsigned one exactly four, matching what isoText
    // writes.
    if (in.peekIs("+-")) {
        const bool negative = in.next() == '-';
        const auto year = in.digits(6);
        if (!year)
            return std::nullopt;
        f.year = negative ? -*year : *year;
    } else {
        const auto year = in.digits(4);
        if (!year)
            return std::nullopt;
        f.year = *year;
    }
    const auto two = [&](int &out) {
        const auto value = in.digits(2);
        if (value)
            out = static_cast<int>(*value);
        return value.has_value();
    };
    if (!in.take("-") || !two(f.month) || !in.take("-") || !two(f.day))
        return std::nullopt;
    if (in.take("Tt ")) {
        if (!two(f.hour) || !in.take(":") || !two(f.minute))
            return std::nullopt;
        if (in.take(":")) {
            if (!two(f.second))
                return std::nullopt;
            if (in.take(".,")) {
                if (!in.peekDigit())
                    return std::nullopt;
                // Each digit adds its own weight: ".25" gives 200000 + 50000. After six digits the
                // scale is 0, so further digits are read but cut off, not rounded.
                int64_t scale = 100'000;
                while (in.peekDigit()) {
                    f.micros += (in.next() - '0') * scale;
                    scale /= 10;
                }
            }
        }
        // A zone is accepted only after a time of day; a bare date stays at local midnight.
        if (in.take("Zz")) {
            f.offsetSeconds = 0;
        } else if (in.peekIs("+-")) {
            const int sign = in.next() == '-' ? -1 : 1;
            int hours = 0, minutes = 0;
            if (!two(hours))
                return std::nullopt;
            const bool colon = in.take(":");
            // Minutes may be left out, but not after a colon: "+05" passes and "+05:" fails.
            if ((colon || in.peekDigit()) && !two(minutes))
                return std::nullopt;
            if (hours > 23 || minutes > 59)
                return std::nullopt;
            f.offsetSeconds = sign * (hours * 3600 + minutes * 60);
        }
    }
    if (!in.atEnd())
        return std::nullopt;
    // The month is tested before daysInMonth uses it. Hour 24 and second 60 are refused.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month) || f.hour > 23
        || f.minute > 59 || f.second > 59)
        return std::nullopt;
    return f;
}

// Seconds since the epoch of a wall-clock time in the local zone, as the C library resolves it
// (a time in a daylight-saving gap moves forward).
std::optional<int64_t> localSeconds(const Fields &f)
{
    std::tm local{};
    local.tm_year = static_cast<int>(f.year - 1900);
    local.tm_mon = f.month - 1;
    local.tm_mday = f.day;
    local.tm_hour = f.hour;
    local.tm_min = f.minute;
    local.tm_sec = f.second;
    local.tm_isdst = -1;
    // mktime returns -1 both on failure and for the second before 1970, so errno, cleared first,
    // tells them apart.
    errno = 0;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1) && errno != 0)
        return std::nullopt;
    return static_cast<int64_t>(seconds);
}

[[noreturn]] void notATime(std::string_view text)
{
    throw FormatError("Not an ISO-8601 time: \"" + std::string(text.substr(0, 64)) + "\"");
}

} // namespace

int64_t floorMilliseconds(Timestamp time)
{
    // One microsecond before 1970 gives -1, where a duration_cast would give 0.
    return std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
}

std::string isoText(Timestamp time)
{
    const int64_t micros = time.time_since_epoch().count();
    // Floor division keeps the time of day non-negative: -750000 microseconds is day -1 at
    // 23:59:59.250.
    const int64_t days = floorDiv(micros, microsPerDay);
    const int64_t ofDay = micros - days * microsPerDay;
    const Civil date = civilFromDays(days);
    const int64_t seconds = ofDay / microsPerSecond;
    const int64_t fraction = ofDay % microsPerSecond;

    char buffer[64];
    int n = 0;
    if (date.year >= 0 && date.year <= 9999)
        n = std::snprintf(buffer, sizeof buffer, "%04lld", static_cast<long long>(date.year));
    else
        n = std::snprintf(buffer, sizeof buffer, "%c%06lld", date.year < 0 ? '-' : '+',
            static_cast<long long>(date.year < 0 ? -date.year : date.year));
    n += std::snprintf(buffer + n, sizeof buffer - n, "-%02d-%02dT%02lld:%02lld:%02lld", date.month, date.day,
        static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
        static_cast<long long>(seconds % 60));
    if (fraction % 1000 == 0)
        n += std::snprintf(
            buffer + n, sizeof buffer - n, ".%03lldZ", static_cast<long long>(fraction / 1000));
    else
        n += std::snprintf(buffer + n, sizeof buffer - n, ".%06lldZ", static_cast<long long>(fraction));
    return std::string(buffer, static_cast<std::size_t>(n));
}

Timestamp parseIsoTime(std::string_view text)
{
    const auto fields = scan(text);
    if (!fields)
        notATime(text);
    const Fields &f = *fields;
    const int64_t days = daysFromCivil(f.year, f.month, f.day);
    // Leaves one day of slack because the zone can still move the time: 23:00-02:00 on the day
    // below the lower limit is 01:00 UTC within it. The exact check follows below.
    if (days > dayLimit + 1 || days < -dayLimit - 1)
        notATime(text);

    int64_t seconds;
    if (f.offsetSeconds) {
        // The offset is subtracted to reach UTC: 12:00+02:00 is 10:00.
        seconds = days * 86'400 + f.hour * 3600 + f.minute * 60 + f.second - *f.offsetSeconds;
    } else {
        const auto local = localSeconds(f);
        if (!local)
            notATime(text);
        seconds = *local;
    }
    if (seconds > dayLimit * 86'400 || seconds < -dayLimit * 86'400)
        notATime(text);
    // The limit keeps this product within 64 bits, at about 8.64e18 of 9.22e18. The fraction
    // counts forward before 1970 too: second -1 with .25 gives -750000.
    return Timestamp(std::chrono::microseconds(seconds * microsPerSecond + f.micros));
}

} // namespace kuvra
