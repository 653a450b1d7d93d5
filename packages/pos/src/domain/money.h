#pragma once

#include <QString>

#include <cstdint>

namespace kuvra {

// Whole rupiah; the currency has no minor unit.
using Money = std::int64_t;

// "Rp", a "-" when negative, then the digits grouped by "." in threes, with no space:
// "Rp1.250.000", "Rp-1.500".
QString rupiah(Money amount);
// The grouped digits alone, "-" in front of a negative amount: "-1.500".
QString groupThousands(Money amount);
// The number spelled by the text's ASCII digits 0 to 9, every other character dropped (signs,
// separators, "Rp", other scripts' digits), so it is never negative; 0 when there are no digits
// or they do not fit 64 bits.
Money parseRupiah(const QString &text);

} // namespace kuvra
