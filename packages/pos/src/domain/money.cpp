/*
 * Does the till's arithmetic in 128 bits and narrows the result to 64 bits at the end, and
 * converts amounts to and from text. Working wide first means that overflow is seen and clamped
 * after the exact result is known.
 */
#include "pos/domain/money.h"

#include "pos/domain/money_math.h"

#include <limits>

namespace kuvra {
namespace {

__extension__ typedef __int128 Wide;

constexpr Money maxMoney = std::numeric_limits<Money>::max();
constexpr Money minMoney = std::numeric_limits<Money>::min();

Money saturate(Wide value)
{
    if (value > maxMoney)
        return maxMoney;
    if (value < minMoney)
        return minMoney;
    return static_cast<Money>(value);
}

} // namespace

namespace money {

Money add(Money a, Money b) { return saturate(Wide(a) + b); }

Money subtract(Money a, Money b) { return saturate(Wide(a) - b); }

Money multiply(Money a, std::int64_t b) { return saturate(Wide(a) * b); }

Money percentOf(Money amount, std::int64_t percent)
{
    // |amount × percent| < 2^126, so the product and its rounding are exact in 128 bits.
    const Wide product = Wide(amount) * percent;
    // Division truncates toward zero and the remainder takes the product's sign, so both
    // directions need a test: 11 percent of 50 is 550 / 100, 5 remainder 50, giving 6; for -50 it
    // gives -6.
    Wide quotient = product / 100;
    const Wide remainder = product % 100;
    if (remainder >= 50)
        ++quotient;
    else if (remainder <= -50)
        --quotient;
    return saturate(quotient);
}

int compareToSum(Money a, Money b, Money c)
{
    // Summed wide and not with add(), whose clamping could make unequal amounts look equal.
    const Wide sum = Wide(b) + c;
    return Wide(a) < sum ? -1 : (Wide(a) > sum ? 1 : 0);
}

} // namespace money

QString groupThousands(Money amount)
{
    // The magnitude as unsigned, so the most negative amount has one too.
    std::uint64_t magnitude = amount < 0 ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
    QString digits = QString::number(magnitude);
    // Going from the right keeps the positions still to come valid: 1250000 becomes 1250.000, then
    // 1.250.000.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char('.'));
    return amount < 0 ? QLatin1Char('-') + digits : digits;
}

QString rupiah(Money amount) { return QStringLiteral("Rp") + groupThousands(amount); }

// Separators vanish without meaning, so "12,50" reads as 1250.
Money parseRupiah(const QString &text)
{
    Money value = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < u'0' || unit > u'9')
            continue;
        const int digit = unit - u'0';
        // Tested before multiplying, since signed overflow would be undefined.
        if (value > (maxMoney - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace kuvra
