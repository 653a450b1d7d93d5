/*
 * Runs one set of behavioural checks against whichever store a factory builds. Each test starts
 * from a fresh harness holding the standard seed shop, calls the repository's asynchronous
 * operations through runTask, and compares results, stored shifts and published product lists with
 * values worked out from that seed. Expected refusals go through failureOf, which turns a thrown
 * domain error into a value the test can inspect. Time is read from the harness and moved by
 * advance, so several checks compare timestamps for exact equality.
 */
#pragma once

// What every PosRepository must do, as a typed GoogleTest suite. A store runs it by giving a
// factory type with
//     static std::unique_ptr<kuvra::testing::PosRepositoryHarness> create(const kuvra::testing::PosSeedShop &shop);
// that builds the store seeded with shop, and, in one test file:
//     INSTANTIATE_TYPED_TEST_SUITE_P(Name, PosRepositoryContract, ::testing::Types<Factory>);
// Include this header from that one file only: it defines the tests.

#include "pos_fakes/pos_printers.h"
#include "pos_fakes/pos_seed_shop.h"
#include "support/run_task.h"

#include "pos/domain/pos_failure.h"
#include "pos/ports/pos_repository.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace kuvra::testing {

// A store under test, with the clock it reads.
class PosRepositoryHarness {
public:
    // Tests hold a store through this base class, so the virtual destructor is what lets the
    // factory's own harness type be destroyed properly.
    virtual ~PosRepositoryHarness() = default;
    virtual PosRepository &repository() = 0;
    // The store must stamp its records from this same clock, and the clock must stand still
    // between calls to advance. Tests read now() beside an operation and expect exactly that time
    // in the result.
    virtual QDateTime now() const = 0;
    virtual void advance(std::chrono::milliseconds by) = 0;
};

namespace contract {

// The error the operation fails with; the test fails when it succeeds or fails otherwise.
template<typename Error, typename T>
Error failureOf(QCoro::Task<T> task)
{
    // An exception of another type is not caught here: it leaves the helper and GoogleTest reports
    // it as the failure. The caught error is returned by value, so callers can read details such
    // as missing() or until() after the task has gone.
    try {
        runTask(std::move(task));
    } catch (const Error &error) {
        return error;
    }
    ADD_FAILURE() << "the operation did not fail with the expected error";
    // There is no Error to return when the operation succeeded, so the throw ends the test body
    // here. ADD_FAILURE has already recorded the reason by then.
    throw std::logic_error("no failure");
}

// The name defaults to one that no seeded product has. A check that expects a real product name in
// an error therefore shows that the store took it from its catalogue and not from the line.
inline PosCartLine saleLine(const QString &productId, const std::optional<QString> &variantId, Money price,
                            std::int64_t qty, const QString &name = QStringLiteral("Produk"))
{
    return {.productId = productId, .name = name, .unitPrice = price, .qty = qty, .variantId = variantId};
}

// A sale of lines in shift, paid exactly by method.
inline SaleDraft saleDraft(const Shift &shift, const QString &clientSaleId, QList<PosCartLine> lines,
                           PosPaymentMethod method = PosPaymentMethod::cash)
{
    // Totals are computed before lines is moved into the draft; the other way round they could be
    // those of an emptied list. The 11 adds eleven percent: a line of 10000 gives a total of
    // 11100, which the closing test relies on.
    const CartTotals totals = computeTotals(lines, Discount::none(), 11);
    return {.branchId = shift.branchId,
            .terminalId = shift.terminalId,
            .shiftId = shift.id,
            .cashierId = shift.cashierId,
            .cashierName = shift.cashierName,
            .lines = std::move(lines),
            .totals = totals,
            .payment = PosPayment::settle(method, totals.total, totals.total),
            .orderDiscount = Discount::none(),
            .clientSaleId = clientSaleId};
}

} // namespace contract

// The base class depends on Factory, so test bodies have to reach these helpers through this->.
template<typename Factory>
class PosRepositoryContract : public ::testing::Test {
protected:
    // Every test gets its own store, so shifts, sale numbers and wrong PIN counts left by one test
    // cannot reach the next.
    void SetUp() override { harness_ = Factory::create(PosSeedShop::standard()); }

    PosRepository &store() { return harness_->repository(); }
    PosRepositoryHarness &harness() { return *harness_; }
    // The new harness is built before the old one is destroyed, so two stores exist for a moment.
    // A reference obtained earlier from store() or harness() dangles after this call.
    void reseed(const PosSeedShop &shop) { harness_ = Factory::create(shop); }

    // The default terminal takes one open shift at a time. A test that needs two shifts together
    // has to put them on seed::secondTerminal or close the first one before opening the next.
    Shift open(const Cashier &cashier, const QString &terminalId = seed::terminal, Money cash = 100000)
    {
        return runTask(store().openShift(seed::branch, cashier, QString(), cash, terminalId));
    }

    // The first list a new subscription gives; it must come after watchProducts has returned.
    QList<PosProduct> firstProducts(const QString &branchId)
    {
        auto subscription = store().watchProducts(branchId);
        std::optional<QList<PosProduct>> first;
        // The subscription is also the context object of the connection, so deleting it
        // disconnects the lambda that refers to the local variable. Lists after the first are
        // ignored.
        QObject::connect(subscription.get(), &ProductSubscription::productsChanged, subscription.get(),
                         [&first](const QList<PosProduct> &products) {
                             if (!first)
                                 first = products;
                         });
        // No event has been processed since the subscription was made, so a list present here
        // would have been sent synchronously. A list sent inside watchProducts itself would be
        // missed by the connection, and the wait below would fail.
        EXPECT_FALSE(first.has_value());
        EXPECT_TRUE(spinUntil([&] { return first.has_value(); }));
        return first.value_or(QList<PosProduct>());
    }

private:
    std::unique_ptr<PosRepositoryHarness> harness_;
};

TYPED_TEST_SUITE_P(PosRepositoryContract);

using contract::failureOf;
using contract::saleDraft;
using contract::saleLine;

TYPED_TEST_P(PosRepositoryContract, ProductsAreTheBranchsActiveItemsAndVariantsWithTheirStock)
{
    // An item with variants gives one product per active variant, named item then variant, and the
    // list is in name order: Kopi Susu Besar, Kopi Susu Kecil, Roti Bakar. The inactive Jumbo and
    // Teh Manis are left out although the seed gives them stock.
    const QList<PosProduct> products = this->firstProducts(seed::branch);
    ASSERT_EQ(products.size(), 3);
    EXPECT_EQ(products[0].name, "Kopi Susu Besar");
    EXPECT_EQ(products[0].id, seed::kopi);
    EXPECT_EQ(products[0].variantId, seed::kopiBesar);
    EXPECT_EQ(products[0].price, 20000);
    EXPECT_EQ(products[0].stock, 2);
    EXPECT_EQ(products[0].category, "Minuman");
    EXPECT_EQ(products[1].name, "Kopi Susu Kecil");
    EXPECT_EQ(products[1].stock, 5);
    // Comparing the whole product also checks the fields not named here: an item without variants
    // must carry no variantId.
    EXPECT_EQ(products[2], (PosProduct{.id = seed::roti, .name = "Roti Bakar", .price = 12000, .stock = 3,
                                       .sku = "RB-01", .category = "Makanan"}));

    const QList<PosProduct> elsewhere = this->firstProducts(seed::otherBranch);
    ASSERT_EQ(elsewhere.size(), 3);
    // The seed has no stock row for Kopi Susu in this branch. The product is still listed, with a
    // stock of 0, so a missing row means none on hand and does not hide the product.
    EXPECT_EQ(elsewhere[0].stock, 0);
    EXPECT_EQ(elsewhere[2].stock, 50);
}

TYPED_TEST_P(PosRepositoryContract, WatchersGetTheNewListAfterASale)
{
    auto subscription = this->store().watchProducts(seed::branch);
    QList<QList<PosProduct>> lists;
    QObject::connect(subscription.get(), &ProductSubscription::productsChanged, subscription.get(),
                     [&lists](const QList<PosProduct> &products) { lists.append(products); });
    // The first list has to arrive before the sale is made. Otherwise it could already show the
    // reduced stock, and the wait for a second list would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return lists.size() == 1; }));
    const Shift shift = this->open(seed::ani);
    runTask(this->store().createSale(saleDraft(shift, "sale-1", {saleLine(seed::roti, std::nullopt, 12000, 2)})));
    ASSERT_TRUE(spinUntil([&] { return lists.size() >= 2; }));
    // Index 2 is Roti Bakar by name order: 3 in stock less the 2 sold leaves 1.
    EXPECT_EQ(lists.last()[2].stock, 1);
    // Deleting the subscription ends it.
    subscription.reset();
    runTask(this->store().createSale(saleDraft(shift, "sale-2", {saleLine(seed::roti, std::nullopt, 12000, 1)})));
    QCoreApplication::processEvents();
    // The events processed just before give a late list its chance to arrive. Two is the initial
    // list and the one after sale-1, so neither opening the shift nor the sale after the reset may
    // add another.
    EXPECT_EQ(lists.size(), 2);
}

TYPED_TEST_P(PosRepositoryContract, TerminalCashiersAreTheActiveCashiersOfThisTerminalByName)
{
    QStringList names;
    for (const Cashier &cashier : runTask(this->store().terminalCashiers()))
        names.append(cashier.name);
    // Fajar is assigned to this terminal but inactive, and Gita is active but assigned only to the
    // other one, so both are absent.
    EXPECT_EQ(names, QStringList({"Ani", "Budi", "Citra", "Dewi", "Eko"}));

    // The till's own terminal id now matches none of the seeded terminals. Listing the cashiers
    // and checking a PIN must both report the terminal as missing, even though 1111 is a PIN in
    // the seed.
    PosSeedShop unknownTerminal = PosSeedShop::standard();
    unknownTerminal.terminalId = "pos-ffffff";
    this->reseed(unknownTerminal);
    EXPECT_EQ(failureOf<PosNotFound>(this->store().terminalCashiers()).missing(), "terminal");
    EXPECT_EQ(failureOf<PosNotFound>(this->store().verifyTerminalPin(std::nullopt, "1111")).missing(),
              "terminal");
}

TYPED_TEST_P(PosRepositoryContract, TheRosterIsEveryActiveCashierOfTheBranchForTheWholeDay)
{
    // The seed holds no schedule, so the date selects nothing: each active cashier of the branch
    // gets one entry covering the day. Gita appears here, unlike in terminalCashiers, because
    // terminal assignment plays no part.
    const auto roster = runTask(this->store().scheduledCashiers(seed::branch, QDate(2026, 6, 14)));
    QStringList names;
    for (const ScheduledCashier &entry : roster) {
        names.append(entry.cashier.name);
        EXPECT_EQ(entry.shiftName, "Shift");
        EXPECT_EQ(entry.startTime, "00:00");
        EXPECT_EQ(entry.endTime, "23:59");
    }
    EXPECT_EQ(names, QStringList({"Ani", "Budi", "Citra", "Dewi", "Eko", "Gita"}));
    EXPECT_EQ(roster[2].cashier, seed::citra);
}

TYPED_TEST_P(PosRepositoryContract, TerminalPinNamesOneCashierOrIsInvalid)
{
    auto &store = this->store();
    // Without a cashier id the PIN must match exactly one active cashier of this terminal, and
    // 2222 matches only Budi.
    EXPECT_EQ(runTask(store.verifyTerminalPin(std::nullopt, "2222")), seed::budi);
    // Ani and Eko share 1111: without a cashier the PIN names nobody.
    failureOf<InvalidPin>(store.verifyTerminalPin(std::nullopt, "1111"));
    EXPECT_EQ(runTask(store.verifyTerminalPin(seed::ani.id, "1111")), seed::ani);
    EXPECT_EQ(runTask(store.verifyTerminalPin(seed::eko.id, "1111")), seed::eko);
    // Gita works on the other terminal; Fajar is no longer active.
    failureOf<InvalidPin>(store.verifyTerminalPin(seed::gita.id, "6666"));
    // Gita's PIN is matched by nobody on this terminal, so it gives the same error as 9999, which
    // no cashier has. With an id, too, the answer is InvalidPin, where verifyPin reports an
    // inactive cashier as PosNotFound.
    failureOf<InvalidPin>(store.verifyTerminalPin(std::nullopt, "6666"));
    failureOf<InvalidPin>(store.verifyTerminalPin(seed::fajar.id, "5555"));
    failureOf<InvalidPin>(store.verifyTerminalPin(std::nullopt, "9999"));
}

TYPED_TEST_P(PosRepositoryContract, TheFifthWrongPinLocksTheCashierForFifteenMinutes)
{
    auto &store = this->store();
    // Four wrong PINs still answer InvalidPin. The fifth is answered with PinLocked itself, so the
    // lock does not wait for a sixth try.
    for (int attempt = 1; attempt <= 4; ++attempt)
        failureOf<InvalidPin>(store.verifyTerminalPin(seed::ani.id, "0000"));
    const QDateTime lockedAt = this->harness().now();
    EXPECT_EQ(failureOf<PinLocked>(store.verifyTerminalPin(seed::ani.id, "0000")).until(),
              lockedAt.addSecs(15 * 60));
    // While locked even the right PIN is refused, and a locked cashier matches no PIN without an id.
    this->harness().advance(std::chrono::minutes(14));
    // The lock was set through verifyTerminalPin and is met here through verifyPin: both share one
    // count and one lock per cashier.
    failureOf<PinLocked>(store.verifyPin(seed::ani.id, "1111"));
    // Ani and Eko share this PIN, which is normally ambiguous. With Ani locked she is passed over,
    // and Eko is the single match left.
    EXPECT_EQ(runTask(store.verifyTerminalPin(std::nullopt, "1111")), seed::eko);
    // Exactly at its end the lock is over, and the count starts again.
    this->harness().advance(std::chrono::minutes(1));
    // 14 and 1 minutes bring the clock exactly to until(), so the lock holds only while now is
    // earlier than its end.
    EXPECT_EQ(runTask(store.verifyPin(seed::ani.id, "1111")), seed::ani);
    for (int attempt = 1; attempt <= 4; ++attempt)
        failureOf<InvalidPin>(store.verifyPin(seed::ani.id, "0000"));
    failureOf<PinLocked>(store.verifyPin(seed::ani.id, "0000"));
    // Other cashiers are not affected.
    EXPECT_EQ(runTask(store.verifyPin(seed::budi.id, "2222")), seed::budi);
}

TYPED_TEST_P(PosRepositoryContract, ARightPinClearsTheCountAndALongPinCountsOnce)
{
    auto &store = this->store();
    for (int attempt = 1; attempt <= 3; ++attempt)
        failureOf<InvalidPin>(store.verifyPin(seed::budi.id, "0000"));
    runTask(store.verifyPin(seed::budi.id, "2222"));
    // With the three earlier failures cleared, this 200-digit PIN is failure 1, the loop adds 2 to
    // 4, and the last call is the fifth and locks. Had the count not been cleared, the lock would
    // come inside the loop; had the long PIN not counted, the last call would still say
    // InvalidPin.
    failureOf<InvalidPin>(store.verifyPin(seed::budi.id, QString(200, QLatin1Char('7'))));
    for (int attempt = 2; attempt <= 4; ++attempt)
        failureOf<InvalidPin>(store.verifyPin(seed::budi.id, "0000"));
    failureOf<PinLocked>(store.verifyPin(seed::budi.id, "0000"));
}

TYPED_TEST_P(PosRepositoryContract, PinChecksOfUnknownOrInactiveCashiersFindNobody)
{
    EXPECT_EQ(failureOf<PosNotFound>(this->store().verifyPin("c-nobody", "1111")).missing(), "cashier");
    // 5555 is Fajar's right PIN, so it is his being inactive that makes him not found.
    EXPECT_EQ(failureOf<PosNotFound>(this->store().verifyPin(seed::fajar.id, "5555")).missing(),
              "cashier");
}

TYPED_TEST_P(PosRepositoryContract, DeviceTerminalIsTheStoredTerminal)
{
    const Terminal terminal = runTask(this->store().deviceTerminal(seed::terminal));
    // The last value is how many shifts the terminal takes at once, which openShift enforces.
    EXPECT_EQ(terminal, (Terminal{seed::terminal, "TRM-482", "Kasir Depan", seed::branch, seed::branchName, 1}));
    EXPECT_EQ(failureOf<PosNotFound>(this->store().deviceTerminal("pos-ffffff")).missing(), "terminal");
}

TYPED_TEST_P(PosRepositoryContract, OpeningAShiftChecksTheTerminalThenTheCashierThenTheCapacity)
{
    auto &store = this->store();
    const QDateTime openedAt = this->harness().now();
    const Shift shift = runTask(store.openShift(seed::branch, seed::ani, "   ", 150000, seed::terminal));
    EXPECT_FALSE(shift.id.isEmpty());
    // The store chooses the id, so it is copied into the expected value. The remaining fields are
    // compared in full, and the notes of blanks only must come back as no notes at all.
    EXPECT_EQ(shift, (Shift{.id = shift.id,
                            .branchId = seed::branch,
                            .terminalId = seed::terminal,
                            .cashierId = seed::ani.id,
                            .cashierName = "Ani",
                            .openedAt = openedAt,
                            .openingCash = 150000,
                            .status = ShiftStatus::open,
                            .branchName = seed::branchName}));
    const Shift budis = runTask(store.openShift(seed::branch, seed::budi, " Laci 2 ", 0, seed::secondTerminal));
    EXPECT_EQ(budis.openingNotes, "Laci 2");

    // Budi has a shift and TRM-482 is full: the open shift is what is reported.
    failureOf<ShiftOpenElsewhere>(store.openShift(seed::branch, seed::budi, "", 0, seed::terminal));
    failureOf<TerminalFull>(store.openShift(seed::branch, seed::citra, "", 0, seed::terminal));
    EXPECT_EQ(failureOf<PosNotFound>(store.openShift(seed::branch, seed::citra, "", 0, "pos-ffffff"))
                  .missing(),
              "terminal");
    // TRM-593 takes two.
    this->open(seed::citra, seed::secondTerminal);
    // Budi and Citra already hold the two places on this terminal, so Dewi would be the third. She
    // has no open shift, which leaves capacity as the reason.
    failureOf<TerminalFull>(store.openShift(seed::branch, seed::dewi, "", 0, seed::secondTerminal));
}

TYPED_TEST_P(PosRepositoryContract, TerminalsListTheirOpenShiftsOldestFirstAndTheirLastActivity)
{
    auto &store = this->store();
    const Shift first = this->open(seed::ani, seed::secondTerminal);
    this->harness().advance(std::chrono::hours(1));
    const Shift second = this->open(seed::budi, seed::secondTerminal);
    this->harness().advance(std::chrono::hours(1));

    const auto terminals = runTask(store.listTerminals(seed::branch));
    // Both terminals of the branch are listed in code order, including the one without shifts.
    // TRM-641 belongs to the other branch and stays out.
    ASSERT_EQ(terminals.size(), 2);
    EXPECT_EQ(terminals[0].terminal.code, "TRM-482");
    EXPECT_TRUE(terminals[0].openShifts.isEmpty());
    EXPECT_EQ(terminals[0].lastActiveAt, std::nullopt);
    EXPECT_EQ(terminals[1].terminal.code, "TRM-593");
    EXPECT_EQ(terminals[1].openShifts,
              (QList<TerminalOpenShift>{{first.id, seed::ani.id, "Ani", first.openedAt},
                                        {second.id, seed::budi.id, "Budi", second.openedAt}}));
    // Before any sale the last activity is the newest opening, an hour after the first shift's.
    // The sale below is made in the older shift an hour later still, and moves the activity to the
    // present.
    EXPECT_EQ(terminals[1].lastActiveAt, second.openedAt);

    runTask(store.createSale(saleDraft(first, "sale-1", {saleLine(seed::roti, std::nullopt, 12000, 1)})));
    const auto later = runTask(store.listTerminals(seed::branch));
    EXPECT_EQ(later[1].lastActiveAt, this->harness().now());

    EXPECT_EQ(runTask(store.findOpenShift(seed::ani.id))->id, first.id);
    EXPECT_EQ(runTask(store.findOpenShift(seed::citra.id)), std::nullopt);
}

TYPED_TEST_P(PosRepositoryContract, ClosingAShiftKeepsTheCountAndOnlySupervisorsCloseOthersShifts)
{
    auto &store = this->store();
    const Shift shift = this->open(seed::ani, seed::secondTerminal, 100000);
    // The lines are priced at 10000 and 20000 although the catalogue says 12000, and the shift's
    // totals must follow the draft. With eleven percent added they become 11100 in cash and 22200
    // by card.
    runTask(store.createSale(saleDraft(shift, "sale-cash", {saleLine(seed::roti, std::nullopt, 10000, 1)})));
    runTask(store.createSale(saleDraft(shift, "sale-card", {saleLine(seed::roti, std::nullopt, 20000, 1)},
                                         PosPaymentMethod::card)));
    this->harness().advance(std::chrono::hours(8));

    // The count is the opening 100000 plus 11100 of cash sales. It is stored as given, while the
    // sales totals below leave the opening cash out.
    const Shift closed = runTask(store.closeShift(shift.id, 111100, "  selisih 0  "));
    EXPECT_EQ(closed.status, ShiftStatus::closed);
    EXPECT_EQ(closed.closedAt, this->harness().now());
    EXPECT_EQ(closed.closingCash, 111100);
    EXPECT_EQ(closed.closingNotes, "selisih 0");
    EXPECT_EQ(closed.totalTransactions, 2);
    EXPECT_EQ(closed.totalSales, 11100 + 22200);
    EXPECT_EQ(closed.cashSales, 11100);
    EXPECT_EQ(closed.cardSales, 22200);
    EXPECT_EQ(closed.qrisSales, 0);
    EXPECT_EQ(runTask(store.getShift(shift.id)), closed);
    EXPECT_EQ(runTask(store.findOpenShift(seed::ani.id)), std::nullopt);

    // TRM-482 takes one shift, so each forced close below also frees it for the next opening.
    const Shift budis = this->open(seed::budi);
    // Eko is a plain cashier and may not close Budi's shift, and the refusal must leave it open.
    // Budi may close his own this way, while Dewi as admin and Citra as manager may close other
    // people's.
    failureOf<PosForbidden>(store.forceCloseShift(budis.id, 0, "", seed::eko));
    EXPECT_EQ(runTask(store.getShift(budis.id)).status, ShiftStatus::open);
    EXPECT_EQ(runTask(store.forceCloseShift(budis.id, 0, "", seed::budi)).status, ShiftStatus::closed);
    const Shift citras = this->open(seed::citra);
    EXPECT_EQ(runTask(store.forceCloseShift(citras.id, 0, "", seed::dewi)).closingNotes, std::nullopt);
    const Shift ekos = this->open(seed::eko);
    EXPECT_EQ(runTask(store.forceCloseShift(ekos.id, 0, "", seed::citra)).status, ShiftStatus::closed);

    const QString missing = QStringLiteral("no-such-shift");
    EXPECT_EQ(failureOf<PosNotFound>(store.getShift(missing)).missing(), "shift");
    EXPECT_EQ(failureOf<PosNotFound>(store.closeShift(missing, 0, "")).missing(), "shift");
    EXPECT_EQ(failureOf<PosNotFound>(store.forceCloseShift(missing, 0, "", seed::citra)).missing(), "shift");
}

TYPED_TEST_P(PosRepositoryContract, ASaleStoredTwiceIsStoredOnceAndGivenBackTheSame)
{
    auto &store = this->store();
    const Shift shift = this->open(seed::ani);
    const SaleDraft sale = saleDraft(shift, "0190a1b2-0000-7000-8000-000000000001",
                                       {saleLine(seed::kopi, seed::kopiKecil, 15000, 2, "Kopi Susu Kecil")});
    const Sale first = runTask(store.createSale(sale));
    // Moving the clock between the two calls exposes a store that builds the sale anew: its
    // createdAt would be a minute later and the comparison would fail.
    this->harness().advance(std::chrono::minutes(1));
    const Sale again = runTask(store.createSale(sale));
    EXPECT_EQ(again, first);
    EXPECT_EQ(first.id, sale.clientSaleId);
    // The number is the terminal's code and a six-digit counter. The next new sale gets 000002, so
    // the repeated call must not use up a number.
    EXPECT_EQ(first.number, "TRM-482-000001");
    EXPECT_EQ(first.lines, sale.lines);
    EXPECT_EQ(first.totals, sale.totals);
    EXPECT_EQ(first.payment, sale.payment);
    EXPECT_EQ(first.createdAt, shift.openedAt);
    EXPECT_EQ(runTask(store.getShift(shift.id)).totalTransactions, 1);
    // The stock of 5 falls by 2 once; a second deduction would leave 1.
    EXPECT_EQ(this->firstProducts(seed::branch)[1].stock, 3);

    const Sale next = runTask(store.createSale(saleDraft(shift, "sale-2", {saleLine(seed::roti, std::nullopt, 12000, 1)})));
    EXPECT_EQ(next.number, "TRM-482-000002");
    // Once stored, a sale is given back even after its shift has closed.
    runTask(store.closeShift(shift.id, 0, ""));
    // The lookup by clientSaleId has to come before the check for an open shift, since a new sale
    // in a closed shift is refused.
    EXPECT_EQ(runTask(store.createSale(sale)), first);
}

TYPED_TEST_P(PosRepositoryContract, StockIsCountedPerVariantOverAllLines)
{
    auto &store = this->store();
    const Shift shift = this->open(seed::ani);
    // Two lines of Besar (stock 2) ask for 3 together.
    const InsufficientStock besar = failureOf<InsufficientStock>(store.createSale(saleDraft(
        shift, "sale-1",
        {saleLine(seed::kopi, seed::kopiBesar, 20000, 1), saleLine(seed::kopi, seed::kopiKecil, 15000, 5),
         saleLine(seed::kopi, seed::kopiBesar, 20000, 2)})));
    // The lines carry the default name, so this one comes from the catalogue. The amount requested
    // is the sum over the variant's lines, 1 + 2 = 3, against 2 on hand.
    EXPECT_EQ(besar.productName(), "Kopi Susu Besar");
    EXPECT_EQ(besar.available(), 2);
    EXPECT_EQ(besar.requested(), 3);
    // Each line of 2 fits the stock of 3 alone; only their sum of 4 does not.
    const InsufficientStock roti = failureOf<InsufficientStock>(store.createSale(saleDraft(
        shift, "sale-2",
        {saleLine(seed::roti, std::nullopt, 12000, 2), saleLine(seed::roti, std::nullopt, 12000, 2)})));
    EXPECT_EQ(roti.productName(), "Roti Bakar");
    EXPECT_EQ(roti.requested(), 4);
    EXPECT_EQ(runTask(store.getShift(shift.id)).totalTransactions, 0) << "a refused sale stores nothing";

    // The two variants of one item are counted apart.
    runTask(store.createSale(saleDraft(
        shift, "sale-3", {saleLine(seed::kopi, seed::kopiBesar, 20000, 2), saleLine(seed::kopi, seed::kopiKecil, 15000, 5)})));
    const QList<PosProduct> products = this->firstProducts(seed::branch);
    // Selling exactly what is left is allowed and ends at 0. Roti Bakar still has 3, so the
    // refused sale-2 took nothing.
    EXPECT_EQ(products[0].stock, 0);
    EXPECT_EQ(products[1].stock, 0);
    EXPECT_EQ(products[2].stock, 3);
}

TYPED_TEST_P(PosRepositoryContract, ASaleNeedsAnOpenShiftOfItsBranchAndProductsOnSale)
{
    auto &store = this->store();
    const Shift shift = this->open(seed::ani);
    const QList<PosCartLine> roti{saleLine(seed::roti, std::nullopt, 12000, 1)};
    const auto missing = [&](SaleDraft sale) {
        return failureOf<PosNotFound>(store.createSale(std::move(sale))).missing();
    };
    EXPECT_EQ(missing(saleDraft(shift, "s1", roti).withShiftId("no-such-shift")), "shift");
    // The shift is open but belongs to the first branch, and that is reported like a shift that
    // does not exist.
    EXPECT_EQ(missing(saleDraft(shift, "s2", roti).withBranchId(seed::otherBranch)), "shift");
    // Teh Manis and the Jumbo variant have stock in this branch, so it is their being inactive
    // that refuses them. Kopi Susu without a variant is refused as well: an item with variants is
    // sold only through one of them.
    EXPECT_EQ(missing(saleDraft(shift, "s3", {saleLine(seed::teh, std::nullopt, 8000, 1)})), "product");
    EXPECT_EQ(missing(saleDraft(shift, "s4", {saleLine(seed::kopi, "v-kopi-x", 25000, 1)})), "product");
    EXPECT_EQ(missing(saleDraft(shift, "s5", {saleLine(seed::kopi, std::nullopt, 18000, 1)})), "product");
    runTask(store.closeShift(shift.id, 0, ""));
    EXPECT_EQ(missing(saleDraft(shift, "s6", roti)), "shift");
    EXPECT_EQ(this->firstProducts(seed::branch)[2].stock, 3);
}

// A new test has to be added to this list as well as defined above, since GoogleTest rejects a
// typed suite whose registered names do not match its tests.
REGISTER_TYPED_TEST_SUITE_P(PosRepositoryContract, ProductsAreTheBranchsActiveItemsAndVariantsWithTheirStock,
                            WatchersGetTheNewListAfterASale, TerminalCashiersAreTheActiveCashiersOfThisTerminalByName,
                            TheRosterIsEveryActiveCashierOfTheBranchForTheWholeDay,
                            TerminalPinNamesOneCashierOrIsInvalid, TheFifthWrongPinLocksTheCashierForFifteenMinutes,
                            ARightPinClearsTheCountAndALongPinCountsOnce,
                            PinChecksOfUnknownOrInactiveCashiersFindNobody, DeviceTerminalIsTheStoredTerminal,
                            OpeningAShiftChecksTheTerminalThenTheCashierThenTheCapacity,
                            TerminalsListTheirOpenShiftsOldestFirstAndTheirLastActivity,
                            ClosingAShiftKeepsTheCountAndOnlySupervisorsCloseOthersShifts,
                            ASaleStoredTwiceIsStoredOnceAndGivenBackTheSame, StockIsCountedPerVariantOverAllLines,
                            ASaleNeedsAnOpenShiftOfItsBranchAndProductsOnSale);

} // namespace kuvra::testing
