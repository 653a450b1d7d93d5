/*
 * Pins down how attendance records are read from JSON and written back, and how their moments,
 * coordinates and labels turn into text. The record tests parse a small object, check the values
 * or defaults it gave, then compare the dumped text exactly, so key order and number format are
 * part of what they hold fixed. Input that doesn't fit has to end in an exception. The app
 * language and TZ belong to the whole process, so the tests that change them finish by setting
 * Indonesian and putting TZ back.
 */
#include "attendance/records/moment.h"
#include "attendance/records/punch.h"
#include "attendance/records/punch_draft.h"
#include "attendance/records/work_rules.h"

#include "core/i18n/language.h"
#include "sync/errors.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace kuvra {
namespace {

using nlohmann::json;
using std::chrono::microseconds;

TEST(RecordsTest, ToE6RoundsHalvesAwayFromZero)
{
    // Scaling 0.0001236 by a million gives 123.6, hence 124. The two cases at 2.5e-6 tell the
    // rounding modes apart: half-to-even would give 2, away from zero gives 3, and -3 for the
    // negative.
    const struct {
        double degrees;
        std::int64_t e6;
    } cases[] = {
        {0.0001236, 124}, {-0.0001236, -124}, {0.0001234, 123}, {2.5e-6, 3},   {-2.5e-6, -3},
        {0.0, 0},         {-6.2, -6'200'000}, {106.8456, 106'845'600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(toE6(c.degrees), c.e6);
    }
    // 1e300 is finite but far outside std::int64_t once scaled, so checking for infinity and NaN
    // alone would not be enough to pass here.
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::nan(""), 1e300}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(toE6(bad), ArgumentError);
    }
}

TEST(RecordsTest, MomentsAreWrittenInUtcWithMicrosecondsOnlyWhenThereAreAny)
{
    const Moment moment = parseMoment("2026-12-15T01:02:03.004Z");
    EXPECT_EQ(writeMoment(moment), "2026-12-15T01:02:03.004Z");
    // Five microseconds on top of 4 ms switch the fraction from three digits to six: .004 becomes
    // .004005.
    EXPECT_EQ(writeMoment(moment + microseconds(5)), "2026-12-15T01:02:03.004005Z");
    EXPECT_EQ(writeMoment(parseMoment("2026-12-15T01:02:03Z")), "2026-12-15T01:02:03.000Z");

    // The offset is taken off to reach UTC: 08:02:03 at +07:00 is 01:02:03, and 20:32:03 at -04:30
    // passes midnight into the 15th. The seventh decimal in .1234567 is cut, not rounded. A space
    // may replace the T, and seconds may be left out.
    const struct {
        const char *text;
        const char *utc;
    } readings[] = {
        {"2026-12-15T08:02:03.004+07:00", "2026-12-15T01:02:03.004Z"},
        {"2026-12-15T08:02:03.004005+0700", "2026-12-15T01:02:03.004005Z"},
        {"2026-12-14T20:32:03.1234567-04:30", "2026-12-15T01:02:03.123456Z"},
        {"2026-12-15 01:02Z", "2026-12-15T01:02:00.000Z"},
        {"2024-02-29T23:59:59.999999Z", "2024-02-29T23:59:59.999999Z"},
    };
    for (const auto &r : readings) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(writeMoment(parseMoment(r.text)), r.utc);
    }
    // Several of these have the right shape and fail only on range: month 13, 30 February, hour 24
    // and an offset of 25 hours. The last two fail on shape, with a point that has no digits and a
    // second Z.
    for (const char *bad : {"", "yesterday", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z", "2026-01-01T24:00:00Z",
                            "2026-01-01T10:00:00+25:00", "2026-01-01T10:00:00.Z", "2026-01-01T10:00:00ZZ"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseMoment(bad), FormatError);
    }
}

TEST(RecordsTest, AMomentWithoutAZoneIsLocalTime)
{
    // Qt works out the expected value in the same local zone, so the test holds whatever zone the
    // machine is set to.
    const QDateTime local(QDate(2026, 7, 1), QTime(9, 30), Qt::LocalTime);
    EXPECT_EQ(parseMoment("2026-07-01T09:30:00"), momentFromMs(local.toMSecsSinceEpoch()));
}

TEST(RecordsTest, WhenWritesTheLocalDateAndTimeInTheAppsLanguage)
{
    const char *saved = std::getenv("TZ");
    // The value is copied into a string because the pointer from getenv may no longer hold the old
    // text after setenv.
    const std::optional<std::string> zone = saved ? std::optional<std::string>(saved) : std::nullopt;
    // POSIX TZ offsets count westwards, so WIB-7 means seven hours ahead of UTC. tzset makes the C
    // library take up the new value.
    setenv("TZ", "WIB-7", 1);
    tzset();
    const Moment moment = parseMoment("2026-03-01T01:05:00Z"); // 08:05 there
    setAppLanguage(Language::indonesian);
    EXPECT_EQ(when(moment), "01/03/26 08.05");
    EXPECT_EQ(timeOfDay(moment), "08.05");
    setAppLanguage(Language::english);
    EXPECT_EQ(when(moment), "3/1/26 8:05 AM");
    setAppLanguage(Language::indonesian);
    if (zone)
        setenv("TZ", zone->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

json minimalPunch()
{
    // The half second and the +00:00 make the read and written forms differ, so the test below
    // sees received normalised to .500Z.
    return json::parse(R"({"id": "pn-1", "person": "p-1", "kind": "in", "at": "2026-03-01T01:00:00Z",
                          "received": "2026-03-01T01:00:02.5+00:00"})");
}

TEST(RecordsTest, AMinimalPunchIsWrittenBackWithAllTwelveKeys)
{
    const Punch punch = Punch::fromJson(minimalPunch());
    // The five keys given come first, then the seven left out with their defaults: via is "shop",
    // mocked is false, flags is an empty list and the other four are null.
    EXPECT_EQ(punch.toJson().dump(),
              R"({"id":"pn-1","person":"p-1","kind":"in","at":"2026-03-01T01:00:00.000Z",)"
              R"("received":"2026-03-01T01:00:02.500Z","device":null,"via":"shop","location":null,)"
              R"("distance_m":null,"accuracy_m":null,"mocked":false,"flags":[]})");
    EXPECT_EQ(Punch::fromJson(punch.toJson()), punch);
}

TEST(RecordsTest, PunchesReadTheirOptionalKeysAndRefuseWhatDoesNotFit)
{
    json full = minimalPunch();
    // The flags are listed in the reverse of their written order, and extra is an unknown key that
    // has to be ignored.
    full.update(json::parse(R"({"device": "pos-1a2b3c", "via": "relay", "location": "loc-1", "distance_m": 35,
                               "accuracy_m": 12, "mocked": true, "flags": ["mocked", "offline"], "extra": [1]})"));
    const Punch punch = Punch::fromJson(full);
    EXPECT_EQ(punch.flags, (std::set<PunchFlag>{PunchFlag::offline, PunchFlag::mocked}));
    EXPECT_EQ(punch.via, "relay");
    EXPECT_EQ(punch.distanceM, 35);
    EXPECT_TRUE(punch.mocked);
    EXPECT_EQ(punch.toJson()["flags"].dump(), R"(["offline","mocked"])");

    const struct {
        const char *name;
        const char *change;
    } bad[] = {
        {"an unknown flag", R"({"flags": ["offline", "late"]})"},
        {"a flag that is not text", R"({"flags": [1]})"},
        {"flags that are not a list", R"({"flags": "offline"})"},
        {"a distance as text", R"({"distance_m": "35"})"},
        {"a distance with a fraction", R"({"distance_m": 12.5})"},
        {"no received", R"({"received": null})"},
        {"a moment that is not one", R"({"at": "soon"})"},
        {"a number for an id", R"({"id": 7})"},
        {"mocked as text", R"({"mocked": "yes"})"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name);
        json broken = minimalPunch();
        broken.update(json::parse(b.change));
        // Updating with null stores a null instead of removing the key, so received is erased here
        // to make it truly absent.
        if (broken["received"].is_null())
            broken.erase("received");
        // The cases fail for different reasons, so only the common base type is expected.
        EXPECT_THROW(Punch::fromJson(broken), KuvraError);
    }
}

TEST(RecordsTest, FlagLabelsFollowTheLanguage)
{
    setAppLanguage(Language::english);
    EXPECT_EQ(punchFlagLabel(PunchFlag::noLocation), "No location");
    setAppLanguage(Language::indonesian);
    EXPECT_EQ(punchFlagLabel(PunchFlag::outside), "Di luar lokasi kerja");
    // The name stays the same while Indonesian is set; only the label is translated.
    EXPECT_EQ(punchFlagName(PunchFlag::noLocation), "noLocation");
}

TEST(RecordsTest, DraftsCarryAPositionOnlyWhenTheyHaveOne)
{
    PunchDraft draft{.id = "0195a3b2-7c00-7abc-8def-0123456789ab", .kind = "out",
                     .at = parseMoment("2026-03-01T10:00:00.000250Z")};
    EXPECT_EQ(draft.toJson().dump(),
              R"({"id":"0195a3b2-7c00-7abc-8def-0123456789ab","kind":"out","at":"2026-03-01T10:00:00.000250Z"})");
    EXPECT_EQ(PunchDraft::fromJson(draft.toJson()), draft);

    draft.position = PositionFix{.latE6 = toE6(-6.2), .lngE6 = toE6(106.8456), .accuracyM = 9, .mocked = false}.toJson();
    const auto written = draft.toJson();
    // Three keys from before plus position, which was left out entirely while the draft had none.
    EXPECT_EQ(written.size(), 4u);
    // Inside the draft the position's keys come out in alphabetical order, while a fix written by
    // itself, below, starts with lat_e6. Both orders are compared as exact text.
    EXPECT_EQ(written["position"].dump(), R"({"accuracy_m":9,"lat_e6":-6200000,"lng_e6":106845600,"mocked":false})");
    EXPECT_EQ(PunchDraft::fromJson(written), draft);
    const PositionFix fix{.latE6 = 1, .lngE6 = 2, .accuracyM = 3, .mocked = true};
    EXPECT_EQ(fix.toJson().dump(),
              R"({"lat_e6":1,"lng_e6":2,"accuracy_m":3,"mocked":true})");

    EXPECT_THROW(PunchDraft::fromJson(json::parse(R"({"id": "d", "kind": "in", "at": "2026-03-01T10:00:00Z", "position": []})")),
                 TypeError);
    EXPECT_THROW(PunchDraft::fromJson(json::parse(R"({"id": "d", "kind": "in"})")), TypeError);
}

TEST(RecordsTest, PolicyAndLocationsTakeTheirDefaults)
{
    EXPECT_EQ(AttendancePolicy::fromJson(json::object()), (AttendancePolicy{24, true}));
    EXPECT_EQ(AttendancePolicy{}.toJson().dump(), R"({"offline_limit_hours":24,"require_location":true})");
    EXPECT_THROW(AttendancePolicy::fromJson(json::parse(R"({"offline_limit_hours": 1.5})")), TypeError);

    // A null counts as left out: name falls back to an empty text and radius_m to 100, just as the
    // absent branch and active take their defaults.
    const WorkLocation location =
        WorkLocation::fromJson(json::parse(R"({"id": "loc-1", "name": null, "lat_e6": -6200000, "lng_e6": 106845600,
                                               "radius_m": null})"));
    const WorkLocation expected{.id = "loc-1", .latE6 = -6200000, .lngE6 = 106845600};
    EXPECT_EQ(location, expected);
    EXPECT_EQ(location.toJson().dump(), R"({"id":"loc-1","name":"","lat_e6":-6200000,"lng_e6":106845600,)"
                                        R"("radius_m":100,"branch":null,"active":true})");
    // There is no default for a coordinate, so a missing lng_e6 is an error.
    EXPECT_THROW(WorkLocation::fromJson(json::parse(R"({"id": "loc-1", "lat_e6": 1})")), TypeError);
}

} // namespace
} // namespace kuvra
