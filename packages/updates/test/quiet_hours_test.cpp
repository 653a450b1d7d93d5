/*
 * Checks reading quiet hours from JSON, writing them back and asking whether a moment falls inside
 * them. from and to count minutes of the local day, and offset is the minutes added to UTC to
 * reach local time. Unusable window ends fall back to defaults, while an offset of the wrong kind
 * makes the whole read fail.
 */
#include "updates/quiet_hours.h"

#include "sync/errors.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using nlohmann::json;

struct FromJsonCase {
    const char *name;
    const char *json;
    int from;
    int to;
    int offset;
};

TEST(QuietHoursTest, ReadsWhatItCanAndTakesTheDefaultsForTheRest)
{
    // The fields fall back separately: a from of 60 beside a missing to gives 60 and the default
    // 300. The last minute taken is 1439, and 60.0 counts as a fraction because it parses to a
    // floating-point number.
    const FromJsonCase cases[] = {
        {"empty", "{}", 120, 300, 0},
        {"all given", R"({"from": 1320, "to": 360, "offset": 420})", 1320, 360, 420},
        {"the day's ends", R"({"from": 0, "to": 1439, "offset": -300})", 0, 1439, -300},
        {"past the day", R"({"from": 1440, "to": 99999})", 120, 300, 0},
        {"negative", R"({"from": -1, "to": -60})", 120, 300, 0},
        {"fractions", R"({"from": 2.5, "to": 60.0})", 120, 300, 0},
        {"texts", R"({"from": "3", "to": "60"})", 120, 300, 0},
        {"null and bool", R"({"from": null, "to": true})", 120, 300, 0},
        {"null offset", R"({"from": 60, "offset": null})", 60, 300, 0},
    };
    for (const FromJsonCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QuietHours hours = QuietHours::fromJson(json::parse(c.json));
        EXPECT_EQ(hours.from, c.from);
        EXPECT_EQ(hours.to, c.to);
        EXPECT_EQ(hours.offset.count(), c.offset);
    }
}

TEST(QuietHoursTest, AnOffsetOfAnotherKindFailsTheRead)
{
    // A null offset reads as 0 in the test above, but these kinds throw, and so does a body that
    // is not an object.
    for (const char *text : {R"({"offset": "x"})", R"({"offset": "60"})", R"({"offset": 1.5})", R"({"offset": {}})", "[]"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(QuietHours::fromJson(json::parse(text)), TypeError);
    }
}

TEST(QuietHoursTest, WritesWholeMinutesAndReadsItsOwnFormBack)
{
    QuietHours hours{.from = 1320, .to = 360};
    // This is -19859 seconds. duration_cast cuts toward zero and gives -330 minutes, where
    // rounding down would give -331.
    hours.offset = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::seconds(-(5 * 3600 + 30 * 60 + 59)));
    EXPECT_EQ(hours.toJson(), json::parse(R"({"from": 1320, "to": 360, "offset": -330})"));
    EXPECT_EQ(QuietHours::fromJson(hours.toJson()), hours);
}

QDateTime utc(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

TEST(QuietHoursTest, TellsWhetherAMomentLiesInTheWindow)
{
    // from lies after to, so the window runs over midnight, from 22:00 to 06:00 local time.
    const QuietHours westIndonesia{.from = 1320, .to = 360, .offset = std::chrono::minutes(420)};
    const QuietHours defaults;
    // Equal ends mean the whole day, not an empty window.
    const QuietHours allDay{.from = 600, .to = 600};
    const QuietHours behindUtc{.from = 1380, .to = 60, .offset = std::chrono::minutes(-300)};
    const struct {
        const char *moment;
        // The rows only refer to the windows above, which must outlive the table.
        const QuietHours &hours;
        bool inside;
    } cases[] = {
        {"2026-03-01T15:30:00Z", westIndonesia, true},   // 22:30 there
        {"2026-03-01T23:00:00Z", westIndonesia, false},  // 06:00 there: the end is not included
        {"2026-03-01T22:59:59Z", westIndonesia, true},   // 05:59, seconds ignored
        {"2026-03-01T14:59:00Z", westIndonesia, false},  // 21:59
        {"2026-03-01T15:00:00Z", westIndonesia, true},   // 22:00: the start is included
        {"2026-03-01T01:59:59Z", defaults, false},
        {"2026-03-01T02:00:00Z", defaults, true},
        {"2026-03-01T04:59:00Z", defaults, true},
        {"2026-03-01T05:00:00Z", defaults, false},
        {"2026-03-01T10:00:00Z", allDay, true},
        {"2026-03-01T17:00:00Z", allDay, true},
        {"2026-03-02T04:30:00Z", behindUtc, true},       // 23:30 the day before there
        {"2026-03-02T06:00:00Z", behindUtc, false},      // 01:00
        {"1969-12-31T23:30:00Z", defaults, false},       // before the epoch
        {"1969-12-31T02:30:00Z", defaults, true},
    };
    // Moments before 1970 have negative epoch times, and so would a plain remainder: 23:30 is
    // minute -30 and has to count as 1410, outside 120 to 300.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.moment);
        ASSERT_TRUE(utc(c.moment).isValid());
        EXPECT_EQ(c.hours.contains(utc(c.moment)), c.inside);
    }
}

} // namespace
} // namespace kuvra
