#pragma once

#include "pos/domain/money.h"

namespace kuvra::money {

// Amounts that would leave the 64-bit range stop at its ends instead of wrapping: a till never
// shows a wrapped total, and no input reaches undefined behaviour.
Money add(Money a, Money b);
Money subtract(Money a, Money b);
Money multiply(Money a, std::int64_t b);

// amount × percent / 100, rounded to the nearest rupiah with halves away from zero, computed
// exactly (no floating point), saturated to the 64-bit range.
Money percentOf(Money amount, std::int64_t percent);

// -1, 0 or 1 as a is below, equal to or above b + c, compared exactly.
int compareToSum(Money a, Money b, Money c);

} // namespace kuvra::money
