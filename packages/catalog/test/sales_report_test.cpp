/*
 * Checks how a sales report is read from JSON and how a day is written back. One valid answer
 * serves as the base, and most cases are copies of it with a single value changed or removed, so a
 * failure points at that value. A value of the wrong JSON type or a missing key is expected as
 * TypeError, and text that cannot be read as a date as FormatError. Expected times are local, so
 * the fixture fixes the zone before each test and restores it after.
 */
#include "catalog/domain/sales_report.h"

#include "sync/errors.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <ctime>

namespace kuvra {
namespace {

using Json = nlohmann::json;

// Local time is Jakarta's (UTC+7, no daylight saving) for every test here.
class SalesReportTest : public ::testing::Test {
protected:
    // tzset() must follow the change of the variable, so that the C library takes up the new zone
    // before any time is converted.
    void SetUp() override
    {
        previous_ = qgetenv("TZ");
        qputenv("TZ", "Asia/Jakarta");
        tzset();
    }
    void TearDown() override
    {
        // A null value means that TZ was not set at all, which is kept apart from set but empty.
        if (previous_.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", previous_);
        tzset();
    }

private:
    QByteArray previous_;
};

// The two sales write their times differently, one in UTC and one with an offset of +07:00.
// "voucher" holds text where the other methods hold amounts.
const Json reportAnswer = Json::parse(R"({
    "branchId": "b1", "day": "2026-03-05", "saleCount": 2, "total": 1250000,
    "byMethod": {"cash": 1000000, "qris": 250000, "voucher": "n/a"},
    "topProducts": [{"name": "Kopi", "qty": 30}, {"name": "Teh", "qty": 2}],
    "sales": [
        {"number": "S-001", "at": "2026-03-05T01:30:00Z", "cashierName": "Sari", "method": "cash", "total": 1000000},
        {"number": "S-002", "at": "2026-03-05T09:15:00+07:00", "cashierName": "Budi", "method": "qris", "total": 250000}
    ]})");

// Takes the object by value, so the shared answer stays as it is. A key that does not exist yet is
// created, as the case with "/byMethod/card" needs.
Json with(Json object, const Json::json_pointer &at, Json value)
{
    object[at] = std::move(value);
    return object;
}

// Erasing is done on the parent, so the pointer must name a key inside an object, such as
// "/topProducts/0/qty".
Json without(Json object, const Json::json_pointer &at)
{
    object[at.parent_pointer()].erase(at.back());
    return object;
}

TEST_F(SalesReportTest, ReadsEveryKeyAndShowsSalesInLocalTime)
{
    const SalesReport report = reportFromJson(reportAnswer);
    EXPECT_EQ(report.branchId, "b1");
    EXPECT_EQ(report.day.date(), QDate(2026, 3, 5));
    EXPECT_EQ(report.saleCount, 2);
    EXPECT_EQ(report.total, 1250000);
    // "voucher" is left out, and its text value does not fail the report.
    EXPECT_EQ(report.byMethod, (QMap<QString, Money>{{"cash", 1000000}, {"qris", 250000}}));
    EXPECT_EQ(report.topProducts, (QList<TopProduct>{{"Kopi", 30}, {"Teh", 2}}));
    ASSERT_EQ(report.sales.size(), 2);
    EXPECT_EQ(report.sales[0].number, "S-001");
    EXPECT_EQ(report.sales[0].at.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(report.sales[0].at, QDateTime(QDate(2026, 3, 5), QTime(8, 30), Qt::LocalTime));
    EXPECT_EQ(report.sales[0].at.time(), QTime(8, 30));
    // Already written at +07:00, so the clock time stays 09:15, while 01:30 UTC above becomes
    // 08:30.
    EXPECT_EQ(report.sales[1].at.time(), QTime(9, 15));
    EXPECT_EQ(report.sales[1].method, "qris");
    EXPECT_EQ(report.sales[1].total, 250000);
}

TEST_F(SalesReportTest, TimesWithAndWithoutZone)
{
    struct Case {
        const char *at;
        QDateTime local; // null when refused
    };
    const QDate day(2026, 3, 5);
    // Offsets count with or without a colon: 03:30 at +0200 is 01:30 UTC, so 08:30 here. A time
    // without a zone is local and a bare date is midnight. Digits past the millisecond are cut,
    // .123456 giving 123. Impossible dates such as 30 February are refused and not rolled over, as
    // are unpadded fields and unknown zones.
    const Case cases[] = {
        {"2026-03-05T01:30:00Z", QDateTime(day, QTime(8, 30), Qt::LocalTime)},
        {"2026-03-05T01:30:00.250Z", QDateTime(day, QTime(8, 30, 0, 250), Qt::LocalTime)},
        {"2026-03-05T01:30:00.123456Z", QDateTime(day, QTime(8, 30, 0, 123), Qt::LocalTime)},
        {"2026-03-05T03:30:00+0200", QDateTime(day, QTime(8, 30), Qt::LocalTime)},
        {"2026-03-04T20:30:00-05:00", QDateTime(day, QTime(8, 30), Qt::LocalTime)},
        {"2026-03-05T08:30:00", QDateTime(day, QTime(8, 30), Qt::LocalTime)},
        {"2026-03-05T08:30", QDateTime(day, QTime(8, 30), Qt::LocalTime)},
        {"2026-03-05", QDateTime(day, QTime(0, 0), Qt::LocalTime)},
        {"2026-02-30T08:30:00Z", {}},
        {"2026-03-05T24:30:00Z", {}},
        {"2026-3-5T08:30:00Z", {}},
        {"2026-03-05T08:30:00Q", {}},
        {"2026-03-05T08:30:00+7", {}},
        {"yesterday", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        const Json answer = with(reportAnswer, Json::json_pointer("/sales/0/at"), c.at);
        if (c.local.isValid()) {
            EXPECT_EQ(reportFromJson(answer).sales[0].at, c.local) << c.at;
        } else {
            EXPECT_THROW(reportFromJson(answer), FormatError) << c.at;
        }
    }
}

TEST_F(SalesReportTest, EveryKeyIsRequiredAndTyped)
{
    // Numbers are not converted: 2.0 is refused as a count although it is whole. The methods
    // "cash", "card" and "qris" must hold integers when present, unlike "voucher", which may hold
    // anything the base answer gives it.
    const Json refused[] = {
        without(reportAnswer, Json::json_pointer("/sales")),
        without(reportAnswer, Json::json_pointer("/branchId")),
        without(reportAnswer, Json::json_pointer("/topProducts")),
        with(reportAnswer, Json::json_pointer("/day"), nullptr),
        with(reportAnswer, Json::json_pointer("/saleCount"), 2.0),
        with(reportAnswer, Json::json_pointer("/total"), "1250000"),
        with(reportAnswer, Json::json_pointer("/byMethod"), Json::array()),
        with(reportAnswer, Json::json_pointer("/byMethod/card"), "0"),
        with(reportAnswer, Json::json_pointer("/byMethod/cash"), 1.5),
        with(reportAnswer, Json::json_pointer("/byMethod/qris"), nullptr),
        with(reportAnswer, Json::json_pointer("/topProducts/1"), "Teh"),
        without(reportAnswer, Json::json_pointer("/topProducts/0/qty")),
        with(reportAnswer, Json::json_pointer("/sales/1"), Json::array()),
        without(reportAnswer, Json::json_pointer("/sales/0/cashierName")),
        with(reportAnswer, Json::json_pointer("/sales/0/total"), nullptr),
        Json::array(),
    };
    for (const Json &answer : refused)
        EXPECT_THROW(reportFromJson(answer), TypeError) << answer.dump();
    // Here the type is right and the text is not a date, hence the other error.
    EXPECT_THROW(reportFromJson(with(reportAnswer, Json::json_pointer("/day"), "5 March")), FormatError);
}

TEST_F(SalesReportTest, DaysAreWrittenFromTheirOwnCalendarFields)
{
    EXPECT_EQ(dayToJson(QDate(2026, 3, 5)), "2026-03-05");
    EXPECT_EQ(dayToJson(QDate(999, 1, 1)), "0999-01-01");
    // Years are padded to at least four digits and never cut, so five digits stay five.
    EXPECT_EQ(dayToJson(QDate(12026, 12, 31)), "12026-12-31");
    // Half past midnight locally is still the day before in UTC: the local date is written.
    EXPECT_EQ(dayToJson(QDateTime(QDate(2026, 3, 5), QTime(0, 30), Qt::LocalTime)), "2026-03-05");
    EXPECT_EQ(dayToJson(QDateTime(QDate(999, 1, 1), QTime(0, 0), Qt::LocalTime)), "0999-01-01");
}

} // namespace
} // namespace kuvra
