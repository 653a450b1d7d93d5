/*
 * Turns a discount into rupiah, capped at the base: a fixed 5.000 on a base of 3.000 takes off
 * 3.000.
 */
#include "pos/domain/discount.h"

#include "pos/domain/money_math.h"

#include <algorithm>

namespace kuvra {

Money Discount::amountOf(Money base) const
{
    if (value <= 0 || base <= 0)
        return 0;
    const Money amount = type == DiscountType::fixed
        ? value
        : money::percentOf(base, std::clamp<std::int64_t>(value, 0, 100));
    return std::min(amount, base);
}

} // namespace kuvra
