/*
 * Checks the money rules of the till as tables of inputs and expected amounts: discounts, cart
 * totals, settling a payment, suggested cash, and rupiah text in both directions. Amounts are
 * whole 64-bit integers, so each table pairs everyday values with ones at the limits, where plain
 * arithmetic would overflow. The worked cart's total of 30053 comes back as the amount due in the
 * payment cases.
 */
#include "pos/domain/money.h"
#include "pos/domain/pos_cart_line.h"
#include "pos/domain/pos_payment.h"

#include "pos_fakes/pos_printers.h"

#include <gtest/gtest.h>

#include <limits>

namespace kuvra {
namespace {

constexpr Money maxMoney = std::numeric_limits<Money>::max();
constexpr Money minMoney = std::numeric_limits<Money>::min();

// The value is in whole percent, so percent(10) is 10 %, while fixed() takes an amount of money.
Discount percent(std::int64_t value) { return {DiscountType::percent, value}; }
Discount fixed(std::int64_t value) { return {DiscountType::fixed, value}; }

// Id and name are fillers; the totals tested here depend on price, quantity and discount.
PosCartLine line(Money unitPrice, std::int64_t qty, Discount discount = {})
{
    return {.productId = "p", .name = "Produk", .unitPrice = unitPrice, .qty = qty, .discount = discount};
}

TEST(DiscountAmount, RoundsHalvesUpClampsThePercentageAndNeverPassesTheBase)
{
    // A discount stays between 0 and the base, so a negative value or a negative base gives 0.
    // Halves go up: 10 % of 12345 is 1234.5 and becomes 1235. For the largest base, multiplying by
    // the percentage in 64 bits would overflow, and a double could not hold the exact result.
    struct Case {
        const char *label;
        Discount discount;
        Money base;
        Money amount;
    } cases[] = {
        {"10 % of 12345 rounds 1234.5 up", percent(10), 12345, 1235},
        {"150 % counts as 100 %", percent(150), 1000, 1000},
        {"fixed above the base is capped", fixed(5000), 3000, 3000},
        {"fixed below the base", fixed(1000), 7000, 1000},
        {"value 0", percent(0), 1000, 0},
        {"negative value", fixed(-500), 1000, 0},
        {"negative percent", percent(-10), 1000, 0},
        {"base 0", percent(10), 0, 0},
        {"negative base", fixed(500), -1000, 0},
        {"33 % of 1 rounds down", percent(33), 1, 0},
        {"50 % of 1 rounds up", percent(50), 1, 1},
        {"percent of the largest base", percent(100), maxMoney, maxMoney},
        {"1 % of the largest base, exactly", percent(1), maxMoney, 92233720368547758},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.discount.amountOf(c.base), c.amount);
    }
}

TEST(CartTotals, WorkedCartAppliesLineThenOrderDiscountThenTax)
{
    // The first line is 2 x 12500 = 25000 less 10 %, which is 22500; the second is 7000 less 1000,
    // which is 6000.
    const QList<PosCartLine> lines{line(12500, 2, percent(10)), line(7000, 1, fixed(1000))};
    EXPECT_EQ(lines[0].discountAmount(), 2500);
    EXPECT_EQ(lines[0].net(), 22500);
    EXPECT_EQ(lines[1].net(), 6000);

    // The order discount is 5 % of 28500 = 1425, leaving 27075. The tax on that is 2978.25,
    // rounded to 2978, and the total is 27075 + 2978 = 30053. Taxing before the discount would
    // give another total.
    const CartTotals totals = computeTotals(lines, percent(5), 11);
    EXPECT_EQ(totals, (CartTotals{.subtotal = 28500,
                                  .discountAmount = 1425,
                                  .taxable = 27075,
                                  .tax = 2978,
                                  .total = 30053,
                                  .itemCount = 3}));
}

TEST(CartTotals, TaxIsRoundedOnceOnTheTaxableAmount)
{
    // At 11 % a taxable 50 gives 5.5 and rounds to 6, 45 gives 4.95 and rounds to 5, and 1 gives
    // 0.11 and rounds to 0.
    struct Case {
        Money taxable;
        Money tax;
    } cases[] = {{50, 6}, {45, 5}, {1, 0}, {0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.taxable);
        const CartTotals totals = computeTotals({line(c.taxable, 1)}, Discount::none(), 11);
        EXPECT_EQ(totals.tax, c.tax);
        EXPECT_EQ(totals.total, c.taxable + c.tax);
    }
    // With no lines the percentages have nothing to work on, and each field keeps its default.
    EXPECT_EQ(computeTotals({}, percent(5), 11), CartTotals{});
}

TEST(CartTotals, AnOrderDiscountAboveTheSubtotalLeavesNothingToTax)
{
    // The discount is cut to the subtotal of 3000, so the taxable amount stops at 0 instead of
    // going to -2000.
    const CartTotals totals = computeTotals({line(3000, 1)}, fixed(5000), 11);
    EXPECT_EQ(totals.discountAmount, 3000);
    EXPECT_EQ(totals.taxable, 0);
    EXPECT_EQ(totals.tax, 0);
    EXPECT_EQ(totals.total, 0);
}

// The sanitizer build runs these: nothing may overflow, whatever the amounts.
TEST(CartTotals, AmountsNearTheLimitSaturateInsteadOfWrapping)
{
    // Both the line products and their sum pass the limit, and so does the item count of 3 +
    // maxMoney. Each stops at maxMoney.
    const CartTotals huge = computeTotals({line(maxMoney, 3), line(maxMoney - 1, maxMoney)}, Discount::none(), 11);
    EXPECT_EQ(huge.subtotal, maxMoney);
    EXPECT_EQ(huge.taxable, maxMoney);
    EXPECT_EQ(huge.tax, 1014570924054025339); // 11 % of the largest amount, exactly, rounded
    EXPECT_EQ(huge.total, maxMoney);
    EXPECT_EQ(huge.itemCount, maxMoney);

    // The same holds downwards: the subtotal stops at minMoney. A 50 % discount on a negative
    // subtotal is 0, so it cannot pull the total back up.
    const CartTotals negative = computeTotals({line(minMoney, 2), line(-1, maxMoney)}, percent(50), 11);
    EXPECT_EQ(negative.subtotal, minMoney);
    EXPECT_EQ(negative.discountAmount, 0);
    EXPECT_EQ(negative.total, minMoney);

    // Here the tax rate itself is the extreme value, so the tax saturates before it is added.
    EXPECT_EQ(computeTotals({line(maxMoney, 1)}, Discount::none(), maxMoney).total, maxMoney);
    // The tax stops at the most negative amount; the largest taxable plus that is -1.
    EXPECT_EQ(computeTotals({line(maxMoney, 1)}, Discount::none(), minMoney).total, -1);
}

TEST(Settle, CashGivesChangeAndCardOrQrisPayTheTotal)
{
    // Cash records what was handed over, with 50000 - 30053 = 19947 as change. Too little cash
    // gives change 0, not a negative amount. Card and QRIS ignore the tendered amount and record
    // the total.
    struct Case {
        PosPaymentMethod method;
        Money tendered;
        PosPayment payment;
    } cases[] = {
        {PosPaymentMethod::cash, 50000, {PosPaymentMethod::cash, 50000, 19947}},
        {PosPaymentMethod::cash, 20000, {PosPaymentMethod::cash, 20000, 0}},
        {PosPaymentMethod::cash, 30053, {PosPaymentMethod::cash, 30053, 0}},
        {PosPaymentMethod::card, 0, {PosPaymentMethod::card, 30053, 0}},
        {PosPaymentMethod::qris, 99999, {PosPaymentMethod::qris, 30053, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(nameOf(c.method).toStdString() + " " + std::to_string(c.tendered));
        EXPECT_EQ(PosPayment::settle(c.method, c.tendered, 30053), c.payment);
    }
}

TEST(Settle, ExtremeAmountsSaturateTheChange)
{
    // maxMoney - minMoney does not fit in 64 bits, and neither does the reverse on the next line;
    // the first stops at maxMoney and the second counts as no change.
    EXPECT_EQ(PosPayment::settle(PosPaymentMethod::cash, maxMoney, minMoney).change, maxMoney);
    EXPECT_EQ(PosPayment::settle(PosPaymentMethod::cash, minMoney, maxMoney).change, 0);
    EXPECT_EQ(PosPayment::settle(PosPaymentMethod::card, minMoney, maxMoney).amountPaid, maxMoney);
}

TEST(SuggestCashAmounts, OffersTheTotalThenRoundedUpAmounts)
{
    // The exact total comes first, then larger round amounts in rising order without repeats.
    // 47500 goes to 48000, then to 50000, which is the next multiple of 5000 and of 10000 alike
    // but is listed once, then to 100000. Totals of 0 or less offer nothing. Near the limit, a
    // rounded amount that would overflow is left out: maxMoney - 807 is the last multiple of 1000
    // that fits.
    struct Case {
        Money total;
        QList<Money> amounts;
    } cases[] = {
        {23500, {23500, 24000, 25000, 30000}},
        {30053, {30053, 31000, 35000, 40000}},
        {47500, {47500, 48000, 50000, 100000}},
        {50000, {50000, 100000}},
        {120000, {120000, 150000, 200000}},
        {100000, {100000}},
        {1, {1, 1000, 5000, 10000}},
        {0, {}},
        {-5000, {}},
        {maxMoney, {maxMoney}},
        {maxMoney - 1000, {maxMoney - 1000, maxMoney - 807}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(suggestCashAmounts(c.total), c.amounts);
    }
}

TEST(RupiahText, GroupsDigitsInThreesWithTheSignAfterRp)
{
    // The sign is not a digit of the first group, so -500 must not turn into "-.500". minMoney has
    // no positive counterpart in 64 bits, so its text cannot come from negating it first.
    struct Case {
        Money amount;
        const char *rupiah;
        const char *grouped;
    } cases[] = {
        {0, "Rp0", "0"},
        {999, "Rp999", "999"},
        {1000, "Rp1.000", "1.000"},
        {1250000, "Rp1.250.000", "1.250.000"},
        {-1500, "Rp-1.500", "-1.500"},
        {-500, "Rp-500", "-500"},
        {maxMoney, "Rp9.223.372.036.854.775.807", "9.223.372.036.854.775.807"},
        {minMoney, "Rp-9.223.372.036.854.775.808", "-9.223.372.036.854.775.808"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(rupiah(c.amount), QString::fromUtf8(c.rupiah));
        EXPECT_EQ(groupThousands(c.amount), QString::fromUtf8(c.grouped));
    }
}

TEST(ParseRupiah, KeepsOnlyAsciiDigitsAndGivesZeroWhenTheyDoNotFit)
{
    // The minus sign is dropped with the other characters, so "-500" reads as 500. Fitting is
    // judged by value and not by length: 28 digits with leading zeros still give 42, while one
    // above maxMoney gives 0. The literal with the Arabic-Indic digit is split before "5" because
    // a hex escape would otherwise take the 5 as one more hex digit.
    struct Case {
        const char *text;
        Money amount;
    } cases[] = {
        {"Rp 1.250.000", 1250000},
        {"Rp 12.500,-", 12500},
        {"-500", 500},
        {"Rp", 0},
        {"", 0},
        {"99999999999999999999", 0}, // twenty nines
        {"9223372036854775807", maxMoney},
        {"9223372036854775808", 0},
        {"0000000000000000000000000042", 42},
        {"\xd9\xa1\xd9\xa2\xd9\xa3", 0},    // Arabic-Indic 1 2 3
        {"7\xd9\xa1" "5", 75},               // an Arabic-Indic digit among ASCII ones is dropped
        {"\xef\xbc\x95\xef\xbc\x90", 0},    // full-width 5 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseRupiah(QString::fromUtf8(c.text)), c.amount);
    }
}

} // namespace
} // namespace kuvra
