/*
 * Turns claims from JSON and typed amounts into what the screens show, and back: rupiah and
 * parseAmount are near opposites, one grouping digits with dots and the other skipping whatever is
 * not a digit. Labels and categories come from the language in force at the call.
 */
#include "claim_texts.h"

#include "expense_strings.h"

#include "sync/errors.h"
#include "sync/json_read.h"

#include <limits>

namespace kuvra::expense {

QString rupiah(std::int64_t amount)
{
    // The magnitude as unsigned, so that the lowest int64 has one too.
    const std::uint64_t magnitude = amount < 0 ? std::uint64_t(0) - std::uint64_t(amount) : std::uint64_t(amount);
    const QString digits = QString::number(magnitude);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // In 1250, three digits are left at i = 1, so a dot goes before the 2 and gives 1.250. The
        // test for i > 0 keeps 250 from starting with a dot.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char('.');
        grouped += digits[i];
    }
    return (amount < 0 ? QStringLiteral("-Rp ") : QStringLiteral("Rp ")) + grouped;
}

// "Rp 1.250" gives 1250. A text without digits, or a number above the int64 maximum, gives no
// value.
std::optional<std::int64_t> parseAmount(const QString &typed)
{
    constexpr std::uint64_t limit = std::numeric_limits<std::int64_t>::max();
    std::uint64_t amount = 0;
    bool anyDigit = false;
    for (const QChar c : typed) {
        const char16_t code = c.unicode();
        if (code < u'0' || code > u'9')
            continue;
        const unsigned digit = code - u'0';
        // Tested before multiplying, so the sum cannot overflow: after 922337203685477580 a 7
        // still fits and an 8 is refused.
        if (amount > (limit - digit) / 10)
            return std::nullopt;
        amount = amount * 10 + digit;
        anyDigit = true;
    }
    if (!anyDigit)
        return std::nullopt;
    return std::int64_t(amount);
}

QString claimStatus(const nlohmann::json &claim)
{
    const auto &labels = expenseStrings().current().status;
    // Payment goes before the status: an approved claim with a paid_at reads as paid.
    if (!valueAt(claim, "paid_at").is_null())
        return labels.paid;
    return json::labelOf(valueAt(claim, "status"),
                         {{"pending", labels.pending}, {"approved", labels.approved}, {"rejected", labels.rejected},
                          {"cancelled", labels.cancelled}, {"expired", labels.expired}},
                         labels.notSubmitted);
}

bool isToPay(const nlohmann::json &claim)
{
    return valueAt(claim, "status") == "approved" && valueAt(claim, "paid_at").is_null();
}

QStringList categorySuggestions(const QString &typed)
{
    const QString wanted = typed.toLower();
    QStringList suggestions;
    // Matches anywhere in the name and ignores case: in Indonesian "pa" finds Perlengkapan and
    // Parkir.
    for (const QString &category : expenseStrings().current().form.categories.toString().split(QLatin1Char(',')))
        if (category.toLower().contains(wanted))
            suggestions.append(category);
    return suggestions;
}

// Throws at the first entry that does not fit; an empty list passes.
void requireClaims(const nlohmann::json &claims)
{
    if (!claims.is_array())
        throw TypeError("The claims are not a list but " + json::kindName(claims));
    for (const nlohmann::json &claim : claims) {
        if (!claim.is_object())
            throw TypeError("A claim is not an object but " + json::kindName(claim));
        json::requireInt(claim, "amount");
    }
}

} // namespace kuvra::expense
