/*
 * Pure arithmetic for the two payment questions: what a sale records as paid, and which cash
 * buttons suit its total.
 */
#include "pos/domain/pos_payment.h"

#include "pos/domain/money_math.h"

#include <algorithm>
#include <limits>

namespace kuvra {

PosPayment PosPayment::settle(PosPaymentMethod method, Money tendered, Money total)
{
    if (method != PosPaymentMethod::cash)
        return {method, total, 0};
    const Money excess = money::subtract(tendered, total);
    // 20000 for a total of 15000 gives 5000 change; 10000 gives 0, not -5000.
    return {method, tendered, excess > 0 ? excess : 0};
}

QList<Money> suggestCashAmounts(Money total)
{
    if (total <= 0)
        return {};
    QList<Money> amounts{total};
    // For 12500 this adds 13000, 15000 and 20000, then stops at four amounts without trying 50000.
    for (const Money denomination : {1000, 5000, 10000, 50000, 100000}) {
        const Money remainder = total % denomination;
        // A total within one denomination of the largest amount has no rounded-up amount.
        if (remainder != 0 && total <= std::numeric_limits<Money>::max() - (denomination - remainder)) {
            const Money roundedUp = total + (denomination - remainder);
            if (!amounts.contains(roundedUp))
                amounts.append(roundedUp);
        }
        if (amounts.size() >= 4)
            break;
    }
    std::sort(amounts.begin(), amounts.end());
    return amounts.mid(0, 4);
}

} // namespace kuvra
