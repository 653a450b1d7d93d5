#pragma once

#include "pos/domain/money.h"
#include "pos/domain/pos_enums.h"
#include "pos/domain/value_copy.h"

#include <QList>

namespace kuvra {

// How a sale was paid: the method, what was paid and the change given (never negative).
struct PosPayment {
    PosPaymentMethod method = PosPaymentMethod::cash;
    Money amountPaid = 0;
    Money change = 0;

    // Card and QR payments pay exactly the total, whatever was tendered. Cash pays what was
    // tendered, with the excess over the total as change; whether too little may be paid is the
    // payment screen's decision.
    static PosPayment settle(PosPaymentMethod method, Money tendered, Money total);

    bool operator==(const PosPayment &) const = default;
    POS_WITH(Method, method)
    POS_WITH(AmountPaid, amountPaid)
    POS_WITH(Change, change)
};

// Up to four cash amounts to offer for total, ascending: the total itself, then the total
// rounded up to 1000, 5000, 10000, 50000 and 100000 where that is more. Empty for a total of 0 or
// less.
QList<Money> suggestCashAmounts(Money total);

} // namespace kuvra
