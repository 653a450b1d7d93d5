/*
 * Checks the plain functions behind the leave screens, without a window or a Head: texts for half
 * days, statuses and dates, the JSON form of a leave type, the type a form starts on, and the
 * parsing of typed days. Most tests run a table of inputs with expected results, and a failed row
 * prints its input. The tables hold the edge cases on purpose, so a change in behaviour should
 * show up as a changed row.
 */
#include "leave_screens.h"

#include "leave/ask_form.h"
#include "leave/leave_texts.h"
#include "leave/leave_type.h"
#include "leave/type_form.h"

#include "sync/errors.h"

#include <limits>

namespace kuvra::testing {
namespace {

using leave::LeaveType;

TEST(HalfDaysText, WritesHalvesWithTheOneHalfSignAndNeverGroups)
{
    // An odd count ends in ½, so 7 gives "3½". At -1 the whole part is 0 and carries no sign, so
    // the minus must be written separately. The smallest 64-bit number can't be negated without
    // overflow, yet it must come out right.
    const std::vector<std::pair<std::int64_t, QString>> cases{
        {0, "0"},
        {1, QStringLiteral("\u00bd")},
        {2, "1"},
        {3, QStringLiteral("1\u00bd")},
        {7, QStringLiteral("3\u00bd")},
        {10, "5"},
        {4001, QStringLiteral("2000\u00bd")},
        {-1, QStringLiteral("-\u00bd")},
        {-2, "-1"},
        {-3, QStringLiteral("-1\u00bd")},
        {std::numeric_limits<std::int64_t>::max(), QStringLiteral("4611686018427387903\u00bd")},
        {std::numeric_limits<std::int64_t>::min(), "-4611686018427387904"},
    };
    for (const auto &[halfDays, text] : cases)
        EXPECT_EQ(leave::halfDaysText(halfDays), text) << halfDays;
}

TEST(StatusLabel, MatchesTheExactStatusInBothLanguages)
{
    // The label takes raw JSON, so null, a number, an unknown word or a different case all end in
    // the same fallback instead of an error.
    const std::vector<std::tuple<Json, QString, QString>> cases{
        {"pending", "Menunggu persetujuan", "Waiting for approval"},
        {"approved", "Disetujui", "Approved"},
        {"rejected", "Ditolak", "Rejected"},
        {"cancelled", "Dibatalkan", "Cancelled"},
        {"expired", "Kedaluwarsa", "Expired"},
        {"Pending", "Tidak bisa diajukan", "Couldn't be submitted"},
        {"failed", "Tidak bisa diajukan", "Couldn't be submitted"},
        {Json(), "Tidak bisa diajukan", "Couldn't be submitted"},
        {1, "Tidak bisa diajukan", "Couldn't be submitted"},
    };
    inBothLanguages([&](Language language) {
        // The tuples list Indonesian before English.
        for (const auto &[status, indonesian, english] : cases)
            EXPECT_EQ(leave::statusLabel(status), language == Language::english ? english : indonesian) << status;
    });
}

TEST(LeaveDayText, PadsYearMonthAndDay)
{
    EXPECT_EQ(leave::leaveDayText(QDate(2026, 3, 5)), "2026-03-05");
    // A year below 1000 is padded to four digits as well.
    EXPECT_EQ(leave::leaveDayText(QDate(987, 12, 31)), "0987-12-31");
}

TEST(LeaveTypeJson, ReadsDefaultsAndRefusesOtherKinds)
{
    // An empty read means that fromJson must throw TypeError.
    struct Case {
        Json json;
        std::optional<LeaveType> read;
    };
    // A missing field and a null name or paid take the defaults: an empty name, no limit, paid, in
    // use. A value of the wrong kind is refused and not converted, so "12" and 1.5 are no days and
    // "true" is no boolean. The id has no default.
    const std::vector<Case> cases{
        {{{"id", "annual"}, {"name", "Tahunan"}, {"days_per_year", 12}, {"paid", false}, {"active", false}},
         LeaveType{"annual", "Tahunan", 12, false, false}},
        {{{"id", "sick"}}, LeaveType{"sick", "", 0, true, true}},
        {{{"id", "x"}, {"name", nullptr}, {"paid", nullptr}}, LeaveType{"x", "", 0, true, true}},
        {{{"name", "No id"}}, std::nullopt},
        {{{"id", 5}}, std::nullopt},
        {{{"id", "x"}, {"name", 3}}, std::nullopt},
        {{{"id", "x"}, {"paid", "true"}}, std::nullopt},
        {{{"id", "x"}, {"days_per_year", 1.5}}, std::nullopt},
        {{{"id", "x"}, {"days_per_year", "12"}}, std::nullopt},
        {Json::array(), std::nullopt},
    };
    for (const Case &c : cases) {
        if (c.read)
            EXPECT_EQ(LeaveType::fromJson(c.json), *c.read) << c.json;
        else
            EXPECT_THROW(LeaveType::fromJson(c.json), TypeError) << c.json;
    }
    const LeaveType type{"annual", "Tahunan", -3, true, false};
    // Comparing the text also fixes the order of the keys.
    EXPECT_EQ(type.toJson().dump(), R"({"id":"annual","name":"Tahunan","days_per_year":-3,"paid":true,"active":false})");
    // Goes through text and back, so a negative limit has to survive unchanged.
    EXPECT_EQ(LeaveType::fromJson(Json::parse(type.toJson().dump())), type);
}

TEST(FirstLeaveType, PrefersPaidWithAllowanceThenPaidThenAny)
{
    const LeaveType unpaidWithAllowance{"u", "Unpaid", 5, false, true};
    const LeaveType paidNoLimit{"s", "Sick", 0, true, true};
    const LeaveType paidWithAllowance{"a", "Annual", 12, true, true};
    const LeaveType unpaid{"n", "Unpaid too", 0, false, true};
    // The best match stands last, so list order alone can't give this result.
    EXPECT_EQ(leave::firstType({unpaidWithAllowance, paidNoLimit, paidWithAllowance}), "a");
    EXPECT_EQ(leave::firstType({unpaid, paidNoLimit}), "s");
    // With no paid type the first entry wins, and the allowance of the second doesn't count.
    EXPECT_EQ(leave::firstType({unpaid, unpaidWithAllowance}), "n");
    EXPECT_EQ(leave::firstType({}), std::nullopt);
}

TEST(DaysAYear, ReadsASignedWholeNumberOrZero)
{
    // Each 64-bit limit is still read, while 9223372036854775808, one above the largest, gives 0
    // instead of being clamped. Digits of other scripts, hex and inner blanks give 0 too.
    const std::vector<std::pair<QString, std::int64_t>> cases{
        {"15", 15},
        {" 15 ", 15},
        {"\t15\n", 15},
        {"-3", -3},
        {"+7", 7},
        {"abc", 0},
        {"", 0},
        {"   ", 0},
        {"-", 0},
        {"1.5", 0},
        {"1 5", 0},
        {"0x1F", 0},
        {QStringLiteral("\u0661\u0662"), 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", 0},
        {"99999999999999999999", 0},
    };
    for (const auto &[text, days] : cases)
        EXPECT_EQ(leave::parseDaysAYear(text), days) << text.toStdString();
}

} // namespace
} // namespace kuvra::testing
