/*
 * Checks the cart's rules against a fake till: stock limits, quantity changes, variants as
 * separate lines, totals, and what empties the cart. Every test gets a new FakeTill from the
 * fixture, so nothing carries over between tests. A product brings its stock on hand with it, and
 * add() answers whether the unit went in. The last test works through the session controller
 * instead, to see the cart and the reminder snooze follow the shift.
 */
#include "pos_fakes/fake_till.h"
#include "support/run_task.h"

#include "pos/application/pos_cart_controller.h"
#include "pos/application/pos_session_controller.h"
#include "pos/application/shift_reminder.h"

#include "pos_fakes/pos_printers.h"

#include <gtest/gtest.h>

namespace kuvra::testing {
namespace {

PosProduct product(const QString &id, std::int64_t stock, std::optional<QString> variantId = std::nullopt,
                   Money price = 12000)
{
    return {.id = id, .name = "Produk " + id, .price = price, .stock = stock, .variantId = std::move(variantId)};
}

class CartOnTheFake : public ::testing::Test {
protected:
    PosCartController &cart() { return till.get(posCartProvider); }
    // Call it again after each change: a change puts a new cart in place, which a reference kept
    // from before would not show.
    const PosCart &lines() { return *cart().cart(); }

    FakeTill till;
};

TEST_F(CartOnTheFake, AddingRespectsTheStockOnHand)
{
    struct Case {
        const char *label;
        std::int64_t stock;
        QList<CartAddResult> answers;
        std::int64_t qty;
    } cases[] = {
        {"nothing on hand", 0, {CartAddResult::outOfStock}, 0},
        {"less than nothing on hand", -3, {CartAddResult::outOfStock}, 0},
        {"two on hand, added thrice", 2, {CartAddResult::added, CartAddResult::added, CartAddResult::stockLimit}, 2},
        {"one on hand, added twice", 1, {CartAddResult::added, CartAddResult::stockLimit}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one till and one product id, so units left over from the case before
        // would count against this one's stock.
        cart().clear();
        const PosProduct roti = product("i-roti", c.stock);
        QList<CartAddResult> answers;
        // One add per expected answer: with 2 on hand the third add is refused and the quantity
        // stays 2.
        for (int i = 0; i < c.answers.size(); ++i)
            answers.append(cart().add(roti));
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(lines().qtyOf("i-roti"), c.qty);
        EXPECT_EQ(lines().lines.size(), c.qty > 0 ? 1 : 0);
    }
    cart().clear();
    cart().add(product("i-roti", 5, std::nullopt, 12500));
    EXPECT_EQ(lines().lines.first(), (PosCartLine{.productId = "i-roti", .name = "Produk i-roti", .unitPrice = 12500,
                                                  .qty = 1, .discount = Discount::none()}));
}

TEST_F(CartOnTheFake, QuantitiesAreCappedAndZeroRemovesTheLine)
{
    cart().add(product("i-roti", 9));
    // The fourth argument is an upper bound, so asking for 5 with a bound of 3 gives 3. The next
    // call passes none and gets its 7.
    cart().setQty("i-roti", std::nullopt, 5, 3);
    EXPECT_EQ(lines().qtyOf("i-roti"), 3);
    cart().setQty("i-roti", std::nullopt, 7);
    EXPECT_EQ(lines().qtyOf("i-roti"), 7);
    cart().setQty("i-roti", std::nullopt, 0);
    EXPECT_TRUE(lines().isEmpty());
    cart().add(product("i-roti", 9));
    cart().setQty("i-roti", std::nullopt, -1);
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(CartOnTheFake, TwoVariantsOfOneItemStayTwoLinesWithTheirOwnStock)
{
    const PosProduct kecil = product(seed::kopi, 5, seed::kopiKecil, 15000);
    const PosProduct besar = product(seed::kopi, 1, seed::kopiBesar, 20000);
    EXPECT_EQ(cart().add(kecil), CartAddResult::added);
    EXPECT_EQ(cart().add(besar), CartAddResult::added);
    EXPECT_EQ(cart().add(kecil), CartAddResult::added);
    EXPECT_EQ(cart().add(besar), CartAddResult::stockLimit) << "Besar's own stock, not Kecil's line";
    ASSERT_EQ(lines().lines.size(), 2);
    EXPECT_EQ(lines().qtyOf(seed::kopi, seed::kopiKecil), 2);
    EXPECT_EQ(lines().qtyOf(seed::kopi, seed::kopiBesar), 1);
    EXPECT_EQ(lines().qtyOf(seed::kopi), 0) << "no line of the item without a variant";

    // The variant is part of the line's key here too: Kecil at index 0 stays without a discount
    // and only Besar at index 1 gets the 10 %.
    cart().setLineDiscount(seed::kopi, seed::kopiBesar, {DiscountType::percent, 10});
    EXPECT_EQ(lines().lines[0].discount, Discount::none());
    EXPECT_EQ(lines().lines[1].discount, (Discount{DiscountType::percent, 10}));
    cart().remove(seed::kopi, seed::kopiKecil);
    ASSERT_EQ(lines().lines.size(), 1);
    EXPECT_EQ(lines().lines[0].variantId, seed::kopiBesar);
}

TEST_F(CartOnTheFake, EveryChangeMakesANewCartAndTheTotalsFollow)
{
    // Fetched once, before any change, so the later value() calls show that the totals recompute
    // by themselves.
    PosCartTotals &totals = till.get(posCartTotalsProvider);
    const auto empty = cart().cart();
    cart().add(product("a", 9, std::nullopt, 12500));
    cart().add(product("a", 9, std::nullopt, 12500));
    cart().add(product("b", 9, std::nullopt, 7000));
    cart().setLineDiscount("a", std::nullopt, {DiscountType::percent, 10});
    cart().setLineDiscount("b", std::nullopt, {DiscountType::fixed, 1000});
    const auto beforeOrderDiscount = cart().cart();
    cart().setOrderDiscount({DiscountType::percent, 5});
    EXPECT_NE(cart().cart(), beforeOrderDiscount);
    EXPECT_NE(cart().cart(), empty);
    // The lines give 22500 + 6000 = 28500; less 1425 is 27075; 11 % tax, 2978.25, is rounded to
    // 2978 and makes 30053, for 3 units.
    EXPECT_EQ(totals.value(), (CartTotals{28500, 1425, 27075, 2978, 30053, 3}));
    cart().clear();
    EXPECT_EQ(totals.value(), CartTotals{});
    EXPECT_EQ(lines().orderDiscount, Discount::none());
}

TEST_F(CartOnTheFake, ANewShiftEmptiesTheCartAndTheSnoozeButARefreshedShiftKeepsThem)
{
    PosSessionController &session = till.get(posSessionProvider);
    ShiftReminderSnooze &snooze = till.get(shiftReminderSnoozeProvider);
    runTask(session.loginWithPin(seed::ani.id, {}, "1111"));
    runTask(session.openShift("", 0));
    // Run again before each further step, or a check for an empty cart would pass on one that was
    // already empty.
    const auto fill = [&] {
        cart().add(product("i-roti", 3));
        snooze.snooze();
    };

    fill();
    runTask(session.refreshShift());
    // The sale carries the present shift's id, so the shift's figures move while its identity
    // stays, and the cart with it.
    session.recordSale({.shiftId = *session.session()->shiftId(), .totals = {.total = 100}});
    EXPECT_FALSE(lines().isEmpty()) << "the same shift, refreshed and counted";
    EXPECT_TRUE(snooze.snoozedUntil().has_value());

    session.signOut();
    EXPECT_TRUE(lines().isEmpty()) << "signed out";
    EXPECT_EQ(snooze.snoozedUntil(), std::nullopt);

    runTask(session.loginWithPin(seed::ani.id, {}, "1111"));
    fill();
    // Signing out does not close the shift, so the store still has it to hand back after the new
    // login.
    const Shift open = *runTask(till.store->findOpenShift(seed::ani.id));
    // The cart was filled after the login but before this shift was taken up, so resuming it
    // counts as a change of shift.
    session.resumeShift(open);
    EXPECT_TRUE(lines().isEmpty()) << "a shift resumed";
    EXPECT_EQ(snooze.snoozedUntil(), std::nullopt);

    fill();
    // A new total on the same shift: what empties the cart is a different shift, not a Shift value
    // that differs.
    session.resumeShift(open.withTotalSales(5));
    EXPECT_FALSE(lines().isEmpty()) << "a copy of the same shift";
}

} // namespace
} // namespace kuvra::testing
