/*
 * Runs the checkout, cart and session controllers together over a fake store, without screens, and
 * checks the draft sent, the state the checkout ends in and what becomes of the cart. pay() needs
 * a cart with lines and an open shift, and SetUp provides the shift. The client sale id ties the
 * tests together: it stays the same while the cart is unchanged, so a repeated payment is stored
 * once, and it changes with the cart. The store's failNext, hold and release decide when a payment
 * fails or has to wait.
 */
#include "pos_fakes/fake_till.h"
#include "support/run_task.h"

#include "pos/application/checkout_controller.h"
#include "pos/application/pos_cart_controller.h"
#include "pos/application/pos_session_controller.h"
#include "pos/domain/pos_failure.h"

#include "pos_fakes/pos_printers.h"

#include <gtest/gtest.h>

namespace kuvra::testing {
namespace {

const PosProduct roti{.id = seed::roti, .name = "Roti Bakar", .price = 12000, .stock = 3};
const PosProduct kecil{.id = seed::kopi, .name = "Kopi Susu Kecil", .price = 15000, .stock = 5,
                       .variantId = seed::kopiKecil};
// Enough for the dearest cart paid with it: two roti and one kecil make 39000, 37050 after 5 per
// cent off, and about 40756 with 11 per cent added.
const PosPayment cash50k{PosPaymentMethod::cash, 50000, 0};

class CheckoutOnTheFake : public ::testing::Test {
protected:
    // Signs in first and opens the shift second. Together they supply the cashier and the shift id
    // that pay() writes into the draft.
    void SetUp() override
    {
        runTask(session().loginWithPin(seed::ani.id, {}, "1111"));
        runTask(session().openShift("", 100000));
    }

    PosSessionController &session() { return till.get(posSessionProvider); }
    PosCartController &cart() { return till.get(posCartProvider); }
    CheckoutController &checkout() { return till.get(checkoutProvider); }
    // Lists one id for each draft sent, in order, failed and repeated ones included. Its size
    // therefore counts attempts, while storedSales() counts sales.
    QStringList saleIds() const
    {
        QStringList ids;
        for (const SaleDraft &draft : till.store->drafts())
            ids.append(draft.clientSaleId);
        return ids;
    }

    // googletest builds a new fixture for each test, so no cart, shift or sale is carried from one
    // to the next.
    FakeTill till;
};

TEST_F(CheckoutOnTheFake, PayingStoresTheCartAsOneSaleAndStartsAFreshCart)
{
    cart().add(roti);
    cart().add(roti);
    cart().add(kecil);
    cart().setOrderDiscount({DiscountType::percent, 5});
    const std::optional<Sale> sale = runTask(checkout().pay(cash50k));
    ASSERT_TRUE(sale);

    const SaleDraft &sent = till.store->drafts().last();
    EXPECT_EQ(sent.branchId, seed::branch);
    EXPECT_EQ(sent.terminalId, seed::terminal);
    EXPECT_EQ(sent.shiftId, *session().session()->shiftId());
    EXPECT_EQ(sent.cashierId, seed::ani.id);
    EXPECT_EQ(sent.cashierName, "Ani");
    // Three products were added but there are two lines, as both roti share one.
    EXPECT_EQ(sent.lines.size(), 2);
    EXPECT_EQ(sent.orderDiscount, (Discount{DiscountType::percent, 5}));
    // Computed again from the lines that were sent, so the stored totals cannot differ from the
    // stored lines.
    EXPECT_EQ(sent.totals, computeTotals(sent.lines, sent.orderDiscount, 11));
    EXPECT_EQ(sent.payment, cash50k);
    // Kept as a copy, because it is compared again after the second payment has added another
    // draft.
    const QString id = sent.clientSaleId;
    EXPECT_EQ(id.size(), 36);
    // The version is the first digit of the third group: eight digits, a hyphen, four digits and a
    // hyphen come before it, which makes index 14.
    EXPECT_EQ(id[14], QLatin1Char('7')) << "a version 7 UUID";

    EXPECT_EQ(sale->id, id);
    EXPECT_EQ(sale->number, "TRM-482-000001");
    EXPECT_TRUE(std::holds_alternative<CheckoutDone>(checkout().state()));
    EXPECT_EQ(std::get<CheckoutDone>(checkout().state()).sale, *sale);
    EXPECT_TRUE(cart().cart()->isEmpty());
    EXPECT_EQ(session().session()->shift->totalTransactions, 1);
    // Grows by the total of the sale, not by the 50000 of the payment, and leaves out the 100000
    // the shift was opened with.
    EXPECT_EQ(session().session()->shift->cashSales, sale->totals.total);

    checkout().reset();
    EXPECT_TRUE(std::holds_alternative<CheckoutIdle>(checkout().state()));
    cart().add(roti);
    runTask(checkout().pay(cash50k));
    EXPECT_NE(till.store->drafts().last().clientSaleId, id) << "the next cart is a new sale";
    EXPECT_EQ(till.store->storedSales(), 2);
}

TEST_F(CheckoutOnTheFake, NothingHappensWithoutLinesOrWithoutAShift)
{
    int changes = 0;
    // Counts notifications, since a refused payment must not even pass briefly through another
    // state.
    QObject::connect(&checkout(), &ChangeNotifier::changed, [&changes] { ++changes; });
    // There is a cashier and an open shift here, but the cart is still empty.
    EXPECT_EQ(runTask(checkout().pay(cash50k)), std::nullopt);
    session().resumeShift(session().session()->shift->withStatus(ShiftStatus::closed).withId("gone"));
    cart().add(roti);
    session().signOut();
    cart().add(roti);
    EXPECT_EQ(runTask(checkout().pay(cash50k)), std::nullopt);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(std::holds_alternative<CheckoutIdle>(checkout().state()));
    EXPECT_EQ(till.store->count(PosCall::createSale), 0);
}

TEST_F(CheckoutOnTheFake, ARetryOfTheSameCartIsTheSameSaleAndAChangedCartANewOne)
{
    cart().add(roti);
    till.store->failNext(PosCall::createSale, InsufficientStock("Roti Bakar", 0, 1));
    EXPECT_EQ(runTask(checkout().pay(cash50k)), std::nullopt);
    const auto &failed = std::get<CheckoutFailed>(checkout().state());
    EXPECT_EQ(failed.payment, cash50k);
    // The failure is kept as an exception pointer, so its exact type is still there for whoever
    // shows the error.
    EXPECT_THROW(std::rethrow_exception(failed.error), InsufficientStock);
    EXPECT_FALSE(cart().cart()->isEmpty()) << "the cart stays for a retry";

    // The store stored the sale but its answer was lost: the retry must not store a second one.
    till.store->failNext(PosCall::createSale, StateError("answer lost"));
    // The exact total for one roti: 12000 and 11 per cent of it, 1320.
    const PosPayment card{PosPaymentMethod::card, 13320, 0};
    EXPECT_EQ(runTask(checkout().pay(card)), std::nullopt);
    const std::optional<Sale> sale = runTask(checkout().pay(card));
    ASSERT_TRUE(sale);
    // One attempt in cash and two by card went out under the same id: the way of paying is not
    // part of what makes a sale new.
    EXPECT_EQ(saleIds().size(), 3);
    EXPECT_EQ(saleIds()[0], saleIds()[1]);
    EXPECT_EQ(saleIds()[1], saleIds()[2]);
    EXPECT_EQ(till.store->storedSales(), 1);

    // The paid cart was cleared, so this roti begins a new one with an id of its own. After the
    // failure a second roti changes that cart, and the id changes again.
    cart().add(roti);
    till.store->failNext(PosCall::createSale, StateError("disk full"));
    runTask(checkout().pay(card));
    cart().add(roti);
    runTask(checkout().pay(card));
    EXPECT_NE(saleIds()[3], saleIds()[2]);
    EXPECT_NE(saleIds()[4], saleIds()[3]) << "a changed cart is paid under a new id";
}

TEST_F(CheckoutOnTheFake, APaymentWhileOneIsBeingStoredIsIgnored)
{
    cart().add(roti);
    till.store->hold(PosCall::createSale);
    std::optional<Sale> first;
    bool firstDone = false;
    // The results leave through pointers because the coroutine waits at the store while the test
    // goes on. The lambda has to outlive it, as its captures stay in the lambda object and are not
    // copied into the coroutine.
    auto payInto = [this](std::optional<Sale> *into, bool *done) -> QCoro::Task<void> {
        *into = co_await checkout().pay(cash50k);
        *done = true;
    };
    // A QCoro task runs at once up to its first wait, so the checkout is already processing when
    // this returns.
    auto paying = payInto(&first, &firstDone);
    EXPECT_TRUE(std::holds_alternative<CheckoutProcessing>(checkout().state()));
    EXPECT_EQ(runTask(checkout().pay(cash50k)), std::nullopt);
    EXPECT_EQ(till.store->count(PosCall::createSale), 1);

    // The cart may change meanwhile; the stored sale is the cart as it was paid, and the cart is
    // cleared afterwards all the same.
    cart().add(roti);
    till.store->release(PosCall::createSale);
    // Releasing the call only lets it go on, so the event loop has to turn until the coroutine has
    // finished.
    ASSERT_TRUE(spinUntil([&] { return firstDone; }));
    ASSERT_TRUE(first);
    // The cart held two roti by the time the answer came, but the sale has the one that was there
    // when paying began.
    EXPECT_EQ(first->lines.first().qty, 1);
    EXPECT_TRUE(cart().cart()->isEmpty());
    EXPECT_EQ(till.store->storedSales(), 1);
}

} // namespace
} // namespace kuvra::testing
