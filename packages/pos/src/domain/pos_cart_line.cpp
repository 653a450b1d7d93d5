/*
 * Computes what a line and a whole cart cost, with saturating arithmetic throughout, so extreme
 * prices or quantities stop at the range's end.
 */
#include "pos/domain/pos_cart_line.h"

#include "pos/domain/money_math.h"

namespace kuvra {

Money PosCartLine::discountAmount() const { return discount.amountOf(money::multiply(unitPrice, qty)); }

Money PosCartLine::net() const
{
    const Money gross = money::multiply(unitPrice, qty);
    return money::subtract(gross, discount.amountOf(gross));
}

CartTotals computeTotals(const QList<PosCartLine> &lines, const Discount &orderDiscount, std::int64_t taxPercent)
{
    CartTotals totals;
    for (const PosCartLine &line : lines) {
        totals.subtotal = money::add(totals.subtotal, line.net());
        totals.itemCount = money::add(totals.itemCount, line.qty);
    }
    totals.discountAmount = orderDiscount.amountOf(totals.subtotal);
    totals.taxable = money::subtract(totals.subtotal, totals.discountAmount);
    totals.tax = money::percentOf(totals.taxable, taxPercent);
    totals.total = money::add(totals.taxable, totals.tax);
    return totals;
}

} // namespace kuvra
