#pragma once

#include "pos/domain/money.h"
#include "pos/domain/pos_enums.h"
#include "pos/domain/value_copy.h"

namespace kuvra {

// A line's or an order's discount: a percentage for percent, rupiah for fixed. "No discount" is
// percent 0, which every new line and every empty cart carries.
struct Discount {
    DiscountType type = DiscountType::percent;
    std::int64_t value = 0;

    static Discount none() { return {}; }

    // The discount in rupiah on base: 0 when the value or the base is not positive; a percentage
    // counts as 0 to 100 and is rounded to the nearest rupiah (halves up); never more than base.
    Money amountOf(Money base) const;

    bool operator==(const Discount &) const = default;
    POS_WITH(Type, type)
    POS_WITH(Value, value)
};

} // namespace kuvra
