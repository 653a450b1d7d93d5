/*
 * Checks the pure text helpers behind the expense screens: formatting and parsing amounts, naming
 * a claim's state and suggesting categories. The cases are tables of input and expected result,
 * run in both languages where the wording or its independence from the language matters.
 */
#include "expense_screens.h"

#include "expense/claim_texts.h"

#include <limits>

namespace kuvra::testing {
namespace {

TEST(Rupiah, GroupsByThreesWithDotsAndPutsTheSignFirst)
{
    // The smallest 64-bit value is the hard case: its magnitude, 9223372036854775808, doesn't fit
    // in a signed 64-bit integer, so simply negating the amount before grouping would overflow.
    const std::vector<std::pair<std::int64_t, QString>> cases{
        {0, "Rp 0"},
        {999, "Rp 999"},
        {1000, "Rp 1.000"},
        {1500000, "Rp 1.500.000"},
        {-5000, "-Rp 5.000"},
        {-999, "-Rp 999"},
        {std::numeric_limits<std::int64_t>::max(), "Rp 9.223.372.036.854.775.807"},
        {std::numeric_limits<std::int64_t>::min(), "-Rp 9.223.372.036.854.775.808"},
    };
    inBothLanguages([&](Language) {
        for (const auto &[amount, text] : cases)
            EXPECT_EQ(expense::rupiah(amount), text) << amount;
    });
}

TEST(Amount, ReadsEveryAsciiDigitAndNothingPastSixtyFourBits)
{
    // Anything that isn't an ASCII digit is skipped, signs and separators included, so "-500"
    // gives 500 and "12,5" gives 125. Arabic-Indic digits don't count as digits, which leaves no
    // amount. The largest 64-bit value is accepted, and one more gives nothing instead of wrapping
    // round.
    const std::vector<std::pair<QString, std::optional<std::int64_t>>> cases{
        {"Rp 1.500.000", 1500000},
        {"1,500,000", 1500000},
        {"1500000", 1500000},
        {"12,5", 125},
        {"-500", 500},
        {"0", 0},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {QStringLiteral("\u0661\u0662\u0663"), std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto &[typed, amount] : cases)
        EXPECT_EQ(expense::parseAmount(typed), amount) << typed.toStdString();
}

TEST(ClaimStatus, PaidFirstThenTheStatusInBothLanguages)
{
    // Any paid_at other than null wins over the status, even 0 or on a rejected claim. Status
    // names are case-sensitive, so "Approved" falls through to the same text as an unknown or
    // absent status.
    const std::vector<std::tuple<Json, QString, QString>> cases{
        {{{"status", "rejected"}, {"paid_at", "2026-03-01T00:00:00Z"}}, "Sudah dibayar", "Paid"},
        {{{"status", "approved"}, {"paid_at", 0}}, "Sudah dibayar", "Paid"},
        {{{"status", "pending"}, {"paid_at", nullptr}}, "Menunggu persetujuan", "Waiting for approval"},
        {{{"status", "approved"}}, "Disetujui, belum dibayar", "Approved, not paid yet"},
        {{{"status", "rejected"}}, "Ditolak", "Rejected"},
        {{{"status", "cancelled"}}, "Dibatalkan", "Cancelled"},
        {{{"status", "expired"}}, "Kedaluwarsa", "Expired"},
        {{{"status", "Approved"}}, "Tidak bisa diajukan", "Couldn't be submitted"},
        {{{"status", "failed"}}, "Tidak bisa diajukan", "Couldn't be submitted"},
        {Json::object(), "Tidak bisa diajukan", "Couldn't be submitted"},
    };
    inBothLanguages([&](Language language) {
        for (const auto &[claim, indonesian, english] : cases)
            EXPECT_EQ(expense::claimStatus(claim), language == Language::english ? english : indonesian) << claim;
    });
}

TEST(CategorySuggestions, ThoseOfTheLanguageThatContainTheTextIgnoringCase)
{
    setAppLanguage(Language::english);
    EXPECT_EQ(expense::categorySuggestions("ar"), QStringList{"Parking"});
    EXPECT_EQ(expense::categorySuggestions("PHONE"), QStringList{"Phone credit"});
    EXPECT_EQ(expense::categorySuggestions("").size(), 6);
    // Matches may lie anywhere in the word and keep the order of the full list.
    EXPECT_EQ(expense::categorySuggestions("o"), (QStringList{"Transport", "Phone credit", "Other"}));
    setAppLanguage(Language::indonesian);
    EXPECT_EQ(expense::categorySuggestions("mak"), QStringList{"Makan"});
    EXPECT_EQ(expense::categorySuggestions(""),
              (QStringList{"Transport", "Makan", "Perlengkapan", "Pulsa", "Parkir", "Lainnya"}));
    EXPECT_TRUE(expense::categorySuggestions("xyz").isEmpty());
}

} // namespace
} // namespace kuvra::testing
