/*
 * Drives the cart panel with simulated clicks, keys and drags, then checks both the cart's state
 * and the texts on screen. A test usually opens a shift, publishes a product list, shows a panel
 * and acts on it through its widgets or through the cart controller. Widgets are found by object
 * name, and findChild also returns hidden ones, so "hidden" and "absent" are checked in different
 * ways. Closed sheets and removed lines are deleted later by the event loop, so tests wait or
 * settle before they expect them gone.
 */
#include "pos_screen_fixture.h"

#include "pos/application/pos_cart_controller.h"
#include "pos/application/pos_products.h"
#include "pos/application/pos_session_controller.h"
#include "pos/presentation/widgets/cart_line_tile.h"
#include "pos/presentation/widgets/cart_panel.h"
#include "pos/presentation/widgets/discount_editor.h"
#include "pos/presentation/widgets/order_discount_row.h"
#include "pos/presentation/widgets/product_card.h"
#include "pos/presentation/widgets/product_grid.h"
#include "pos/presentation/widgets/total_row.h"

#include "core/dialogs/modal_sheet.h"
#include "support/run_task.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/count_badge.h"
#include "ui/molecules/app_segmented.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

namespace kuvra::testing {
namespace {

// The shared fixture for these tests: it puts a panel in the fixture's window, finds its parts and
// imitates the cashier's gestures.
class CartPanelScreen : public PosScreen {
protected:
    CartPanel *showPanel(int width = 420, int height = 760)
    {
        // The callback captures the fixture and counts presses of the pay button, so a test can
        // tell a press that got through from one that was blocked. The panel sits against the
        // window's right edge, which leaves the left free for a product grid.
        auto *panel = new CartPanel([this] { ++payPresses; }, window.get());
        place(panel, QRect(window->width() - width, 0, width, height));
        return panel;
    }
    PosCartController &cart() { return till.get(posCartProvider); }
    // Dereferences what it finds, so the row must exist, though it may be hidden.
    static QString valueOf(CartPanel *panel, const char *row)
    {
        return panel->findChild<TotalRow *>(row)->value();
    }
    // Null when the cart shows no line for the key; tests use that to see that a line has gone.
    static CartLineTile *line(CartPanel *panel, const QString &key)
    {
        return panel->findChild<CartLineTile *>(QStringLiteral("line-") + key);
    }
    // The sheet on screen; a closed one lingers hidden until the loop deletes it.
    ModalSheet *sheet() const
    {
        for (ModalSheet *open : window->findChildren<ModalSheet *>())
            if (open->isVisible())
                return open;
        return nullptr;
    }
    // Runs the deletions the panel left to the event loop.
    static void settle()
    {
        QApplication::processEvents();
        // With no event loop running, processEvents leaves deleteLater requests pending, so they
        // are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Types into the focused sheet's or editor's amount field, replacing what it holds.
    static void typeAmount(DiscountEditor *editor, const QString &text)
    {
        // Backspace removes the selected text first, so the field is empty before the new
        // characters arrive and nothing of the previous value can mix with them.
        QLineEdit *field = editor->amountField();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // Presses 20 pixels inside the tile's right edge, drags in four equal steps and lets go at the
    // full distance. A dx of -60 moves to -15, -30, -45 and -60. The moves are built by hand with
    // the left button held, as in a real drag.
    void swipe(QWidget *tile, int dx)
    {
        const QPoint from(tile->width() - 20, tile->height() / 2);
        QTest::mousePress(tile, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step) {
            QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx * step / 4, 0)),
                             tile->mapToGlobal(QPointF(from + QPoint(dx * step / 4, 0))), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(tile, &move);
        }
        QTest::mouseRelease(tile, Qt::LeftButton, {}, from + QPoint(dx, 0));
    }

    // Raised by the callback showPanel gives the panel.
    int payPresses = 0;
};

// An empty cart keeps its total rows and shows zeros in them, while the clear button, the count
// badge and the discount total exist but are hidden. The order discount row is not created at all,
// hence the null check instead of a visibility check.
TEST_P(CartPanelScreen, AnEmptyCartShowsZeroTotalsAndCannotBePaid)
{
    openShift();
    CartPanel *panel = showPanel();
    EXPECT_TRUE(panel->findChild<QWidget *>("cart-empty")->isVisible());
    EXPECT_FALSE(panel->findChild<QWidget *>("cart-clear")->isVisible());
    EXPECT_FALSE(panel->findChild<QWidget *>("cart-count")->isVisible());
    EXPECT_EQ(panel->findChild<OrderDiscountRow *>(), nullptr);
    EXPECT_EQ(panel->findChild<QWidget *>("title")->accessibleName(), say("Keranjang", "Cart"));
    EXPECT_EQ(panel->findChild<TotalRow *>("total-subtotal")->label(), "Subtotal");
    EXPECT_EQ(panel->findChild<TotalRow *>("total-tax")->label(), say("Pajak (11%)", "Tax (11%)"));
    EXPECT_EQ(panel->findChild<TotalRow *>("total-total")->label(), "Total");
    EXPECT_EQ(valueOf(panel, "total-subtotal"), "Rp0");
    EXPECT_EQ(valueOf(panel, "total-tax"), "Rp0");
    EXPECT_EQ(valueOf(panel, "total-total"), "Rp0");
    EXPECT_FALSE(panel->findChild<QWidget *>("total-discount")->isVisible());
    AppButton *pay = panel->findChild<AppButton *>("pos-pay");
    EXPECT_EQ(pay->label(), say("Bayar Rp0", "Pay Rp0"));
    EXPECT_FALSE(pay->isEnabled());
    // A disabled button must drop the click, so the counter stays at 0.
    QTest::mouseClick(pay, Qt::LeftButton);
    EXPECT_EQ(payPresses, 0);
    EXPECT_FALSE(panel->findChild<QWidget *>("shift-gate")->isVisible());
}

// One order worked from product taps to the pay button. Nasi is 2 x 12.500 = 25.000, less 10 % =
// 22.500; teh is 7.000 - 1.000 = 6.000. That makes a subtotal of 28.500; 5 % off is 1.425, which
// leaves 27.075. Tax at 11 % is 2.978,25, shown as 2.978, and the total is 30.053.
TEST_P(CartPanelScreen, TheWorkedCartBuiltThroughTheWidgetsPaysRp30053)
{
    openShift();
    showProducts({product("nasi", "Nasi Goreng", 12500, 10), product("teh", "Es Teh", 7000, 10)});
    auto *grid = new ProductGrid(window.get());
    place(grid, QRect(0, 0, 860, 800));
    CartPanel *panel = showPanel();
    ProductCard *nasi = grid->findChild<ProductCard *>("product-nasi");
    QTest::mouseClick(nasi, Qt::LeftButton);
    QTest::mouseClick(nasi, Qt::LeftButton);
    QTest::mouseClick(grid->findChild<ProductCard *>("product-teh"), Qt::LeftButton);

    // 10 % off the first line, in its sheet.
    QTest::mouseClick(line(panel, "nasi"), Qt::LeftButton, {}, QPoint(20, 20));
    // Stops here when no sheet opened, since the lines below dereference it.
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->findChild<QWidget *>("title")->accessibleName(),
              say("Diskon item · Nasi Goreng", "Item discount · Nasi Goreng"));
    auto *editor = sheet()->findChild<DiscountEditor *>();
    EXPECT_EQ(editor->typeChoice()->selected(), 0);
    QTest::keyClicks(editor->amountField(), "10");
    QTest::mouseClick(editor->findChild<AppButton *>("discount-apply"), Qt::LeftButton);
    // Waits for both the sheet to go and the discount to reach the cart, as neither is sure to
    // have happened when the click returns.
    ASSERT_TRUE(spinUntil([&] { return sheet() == nullptr && cart().cart()->lines.first().discount.value == 10; }));

    // Rp1.000 off the second.
    QTest::mouseClick(line(panel, "teh"), Qt::LeftButton, {}, QPoint(20, 20));
    editor = sheet()->findChild<DiscountEditor *>();
    // Segment 1 is the rupiah kind, segment 0 the percentage. The dot in "1.000" groups thousands,
    // so the amount is 1000.
    QTest::mouseClick(editor->typeChoice()->segment(1), Qt::LeftButton);
    QTest::keyClicks(editor->amountField(), "1.000");
    QTest::mouseClick(editor->findChild<AppButton *>("discount-apply"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return sheet() == nullptr && cart().cart()->lines.last().discount.value == 1000; }));
    EXPECT_EQ(line(panel, "nasi")->findChild<QWidget *>("line-discount")->accessibleName(), "-Rp2.500");
    EXPECT_EQ(line(panel, "nasi")->findChild<QWidget *>("line-total")->accessibleName(), "Rp22.500");
    EXPECT_EQ(line(panel, "teh")->findChild<QWidget *>("line-total")->accessibleName(), "Rp6.000");

    // 5 % off the order, in place.
    auto *row = panel->findChild<OrderDiscountRow *>("order-discount");
    EXPECT_EQ(row->text(), say("Tambah Diskon", "Add discount"));
    QTest::mouseClick(row, Qt::LeftButton);
    auto *inlineEditor = panel->findChild<DiscountEditor *>("order-discount-editor");
    ASSERT_NE(inlineEditor, nullptr);
    QTest::keyClicks(inlineEditor->amountField(), "5");
    // No button is pressed: the editor in the panel applies each keystroke, unlike the one in the
    // sheet.
    EXPECT_EQ(row->text(), say("Diskon: 5%", "Discount: 5%"));

    // The subtotal already has the line discounts taken off: 22.500 + 6.000.
    EXPECT_EQ(valueOf(panel, "total-subtotal"), "Rp28.500");
    EXPECT_EQ(valueOf(panel, "total-discount"), "-Rp1.425");
    EXPECT_EQ(valueOf(panel, "total-tax"), "Rp2.978");
    EXPECT_EQ(valueOf(panel, "total-total"), "Rp30.053");
    AppButton *pay = panel->findChild<AppButton *>("pos-pay");
    EXPECT_EQ(pay->label(), say("Bayar Rp30.053", "Pay Rp30.053"));
    // The badge counts pieces, 2 + 1, not the two lines.
    EXPECT_EQ(panel->findChild<CountBadge *>("cart-count")->text(), "3");
    QTest::mouseClick(pay, Qt::LeftButton);
    EXPECT_EQ(payPresses, 1);
    screenshot(window.get(), "register");
}

// 99 is the highest number shown as it is; 100 and 150 both give "99+". The stock of 500 lies
// above every quantity tried, so it cannot be what limits them.
TEST_P(CartPanelScreen, TheCountBadgeStopsAt99)
{
    openShift();
    showProducts({product("air", "Air Mineral", 3000, 500)});
    CartPanel *panel = showPanel();
    cart().add(till.get(posProductsProvider).latest().first());
    for (const auto &[qty, shown] : {std::pair{99, "99"}, {100, "99+"}, {150, "99+"}}) {
        cart().setQty("air", std::nullopt, qty);
        EXPECT_EQ(panel->findChild<CountBadge *>("cart-count")->text(), shown);
    }
}

// Follows one line up to its stock and another down to nothing. Roti has a stock of 2, so a single
// press of plus brings it to the limit; kopi starts at 1, so a single press of minus takes it out.
TEST_P(CartPanelScreen, QuantityButtonsRemoveAtOneAndStopAtTheStock)
{
    openShift();
    showProducts({product("roti", "Roti Bakar", 12000, 2), product("kopi", "Kopi Susu", 15000, 9)});
    CartPanel *panel = showPanel();
    const QList<PosProduct> list = till.get(posProductsProvider).latest();
    cart().add(list.at(0));
    cart().add(list.at(1));

    CartLineTile *roti = line(panel, "roti");
    auto *plus = roti->findChild<QtyButton *>("line-plus");
    QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(cart().cart()->qtyOf("roti"), 2);
    EXPECT_EQ(roti->findChild<QWidget *>("line-qty")->accessibleName(), "2");
    EXPECT_FALSE(plus->isEnabled()) << "at the stock of 2";
    // The button is disabled by now, so the quantity must stay at 2.
    QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(cart().cart()->qtyOf("roti"), 2);

    // A product gone from the list leaves its line without a limit.
    showProducts({list.at(1)});
    // Uses the button found before the list changed, so the tile has to survive that change and
    // only lift its limit.
    EXPECT_TRUE(plus->isEnabled());
    QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(cart().cart()->qtyOf("roti"), 3);

    auto *minus = line(panel, "kopi")->findChild<QtyButton *>("line-minus");
    QTest::mouseClick(minus, Qt::LeftButton);
    // qtyOf gives 0 for a product with no line, so this holds as soon as the cart changes; the
    // tile itself goes later, after settle.
    EXPECT_EQ(cart().cart()->qtyOf("kopi"), 0);
    settle();
    EXPECT_EQ(line(panel, "kopi"), nullptr);
    ASSERT_EQ(cart().cart()->lines.size(), 1);

    QTest::mouseClick(panel->findChild<AppButton *>("cart-clear"), Qt::LeftButton);
    EXPECT_TRUE(cart().cart()->isEmpty());
    EXPECT_EQ(panel->findChild<AppButton *>("cart-clear")->label(), say("Kosongkan", "Clear"));
}

// Checks how typed text becomes a discount, then the clear button, then what is left of the editor
// after the cart has been emptied.
TEST_P(CartPanelScreen, TheInlineEditorReadsDigitsOnlyAndHoldsPercentAt100)
{
    openShift();
    showProducts({product("kue", "Kue", 50000, 9)});
    CartPanel *panel = showPanel();
    cart().add(till.get(posProductsProvider).latest().first());
    QTest::mouseClick(panel->findChild<OrderDiscountRow *>(), Qt::LeftButton);
    auto *editor = panel->findChild<DiscountEditor *>("order-discount-editor");
    EXPECT_EQ(editor->amountField()->placeholderText(), say("Nilai diskon", "Discount amount"));
    EXPECT_EQ(editor->typeChoice()->segments(), (QStringList{"%", "Rp"}));
    EXPECT_EQ(editor->typeChoice()->width(), 120);

    // What is typed, the segment chosen first and the discount expected in the cart. "150" percent
    // is held to 100, "10.000" rupiah reads as 10000, and "abc" has no digits, so it gives 0 while
    // the chosen kind is kept.
    struct Case {
        const char *typed;
        int segment;
        Discount applied;
    } cases[] = {
        {"150", 0, {DiscountType::percent, 100}},
        {"10.000", 1, {DiscountType::fixed, 10000}},
        {"abc", 1, {DiscountType::fixed, 0}},
        {"abc", 0, {DiscountType::percent, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        QTest::mouseClick(editor->typeChoice()->segment(c.segment), Qt::LeftButton);
        typeAmount(editor, c.typed);
        EXPECT_EQ(cart().cart()->orderDiscount, c.applied);
        // The field keeps the text as typed even where the cart holds another value: "150" stays
        // while 100 applies.
        EXPECT_EQ(editor->amountField()->text(), c.typed);
    }

    // The clear button empties the field and removes the discount; the kind stays.
    QTest::mouseClick(editor->typeChoice()->segment(1), Qt::LeftButton);
    typeAmount(editor, "2500");
    // The grouping dot comes from the row's own formatting, as the text typed was "2500".
    EXPECT_EQ(panel->findChild<OrderDiscountRow *>()->text(), say("Diskon: Rp2.500", "Discount: Rp2.500"));
    QTest::mouseClick(editor->findChild<QWidget *>("discount-clear"), Qt::LeftButton);
    EXPECT_EQ(editor->amountField()->text(), QString());
    // The cart is back at no discount, while the editor still has rupiah selected for the next
    // amount.
    EXPECT_EQ(cart().cart()->orderDiscount, Discount::none());
    EXPECT_EQ(editor->typeChoice()->selected(), 1);
    EXPECT_FALSE(editor->findChild<QWidget *>("discount-clear")->isVisible());

    // Emptying the cart takes the row away; it comes back closed.
    cart().clear();
    // The row is deleted through the event loop, so without this it could still be found.
    settle();
    EXPECT_EQ(panel->findChild<OrderDiscountRow *>(), nullptr);
    cart().add(till.get(posProductsProvider).latest().first());
    // The editor was open when the cart was emptied; the row made for the next product must not
    // inherit that.
    EXPECT_FALSE(panel->findChild<OrderDiscountRow *>()->isOpen());
    EXPECT_EQ(panel->findChild<DiscountEditor *>("order-discount-editor"), nullptr);
}

// The row repeats the 50.000 that was entered, but the totals take off no more than the subtotal
// of 12.000. That leaves 0 to tax and 0 to pay.
TEST_P(CartPanelScreen, AFixedDiscountAboveTheSubtotalShowsItsValueWhileTheTotalsCapIt)
{
    openShift();
    showProducts({product("roti", "Roti Bakar", 12000, 9)});
    CartPanel *panel = showPanel();
    cart().add(till.get(posProductsProvider).latest().first());
    cart().setOrderDiscount({DiscountType::fixed, 50000});
    EXPECT_EQ(panel->findChild<OrderDiscountRow *>()->text(), say("Diskon: Rp50.000", "Discount: Rp50.000"));
    EXPECT_EQ(valueOf(panel, "total-subtotal"), "Rp12.000");
    EXPECT_EQ(valueOf(panel, "total-discount"), "-Rp12.000");
    EXPECT_EQ(panel->findChild<TotalRow *>("total-discount")->label(), say("Diskon", "Discount"));
    EXPECT_EQ(valueOf(panel, "total-tax"), "Rp0");
    EXPECT_EQ(valueOf(panel, "total-total"), "Rp0");
    EXPECT_EQ(panel->findChild<AppButton *>("pos-pay")->label(), say("Bayar Rp0", "Pay Rp0"));
}

// Opens the same line's sheet three times: to remove a discount, to apply another and to dismiss
// the sheet with an edit pending. Changes must reach the cart only through a button.
TEST_P(CartPanelScreen, TheLineSheetStartsFromTheLinesDiscountAndRemovesOrApplies)
{
    openShift();
    showProducts({product("roti", "Roti Bakar", 12000, 9)});
    CartPanel *panel = showPanel();
    cart().add(till.get(posProductsProvider).latest().first());
    cart().setQty("roti", std::nullopt, 2);
    cart().setLineDiscount("roti", std::nullopt, {DiscountType::fixed, 5000});
    const auto lineDiscount = [&] { return cart().cart()->lines.first().discount; };

    QTest::mouseClick(line(panel, "roti"), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_NE(sheet(), nullptr);
    auto *editor = sheet()->findChild<DiscountEditor *>();
    EXPECT_EQ(editor->typeChoice()->selected(), 1);
    // The sheet fills its field with plain digits, without the grouping dot the labels use.
    EXPECT_EQ(editor->amountField()->text(), "5000");
    // The sheet has a remove button in place of the clear button of the editor in the panel.
    EXPECT_EQ(editor->findChild<QWidget *>("discount-clear"), nullptr);
    auto *remove = editor->findChild<AppButton *>("discount-remove");
    EXPECT_EQ(remove->label(), say("Hapus", "Remove"));
    EXPECT_EQ(editor->findChild<AppButton *>("discount-apply")->label(), say("Tutup", "Close"));
    typeAmount(editor, "7000");
    EXPECT_EQ(lineDiscount(), (Discount{DiscountType::fixed, 5000})) << "nothing applies before a button";
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return sheet() == nullptr; }));
    // Lets events still queued after the sheet has closed run before the cart is read.
    QApplication::processEvents();
    EXPECT_EQ(lineDiscount(), Discount::none());

    QTest::mouseClick(line(panel, "roti"), Qt::LeftButton, {}, QPoint(20, 20));
    editor = sheet()->findChild<DiscountEditor *>();
    // With no discount on the line, the sheet starts again at the percentage kind and an empty
    // field, not at the rupiah kind used before.
    EXPECT_EQ(editor->typeChoice()->selected(), 0);
    EXPECT_EQ(editor->amountField()->text(), QString());
    QTest::keyClicks(editor->amountField(), "20");
    QTest::mouseClick(editor->findChild<AppButton *>("discount-apply"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return lineDiscount() == Discount{DiscountType::percent, 20}; }));
    // 20 % of 2 x 12.000 is 4.800.
    EXPECT_EQ(line(panel, "roti")->findChild<QWidget *>("line-discount")->accessibleName(), "-Rp4.800");

    // Dismissed without a button, nothing changes.
    QTest::mouseClick(line(panel, "roti"), Qt::LeftButton, {}, QPoint(20, 20));
    editor = sheet()->findChild<DiscountEditor *>();
    typeAmount(editor, "50");
    sheet()->dismiss();
    ASSERT_TRUE(spinUntil([&] { return sheet() == nullptr; }));
    // Gives a late change the chance to arrive; without it the next check could pass too early.
    QApplication::processEvents();
    EXPECT_EQ(lineDiscount(), (Discount{DiscountType::percent, 20}));
}

// Does not open a shift at first, so the cart is filled while the gate is up. That way the pay
// button is held back by the missing shift and not by an empty cart.
TEST_P(CartPanelScreen, WithoutAnOpenShiftTheGateCoversThePanel)
{
    showProducts({product("roti", "Roti Bakar", 12000, 9)});
    CartPanel *panel = showPanel();
    cart().add(till.get(posProductsProvider).latest().first());
    QWidget *gate = panel->findChild<QWidget *>("shift-gate");
    ASSERT_TRUE(gate->isVisible());
    // The gate has to match the panel's whole rectangle, or an uncovered strip would still take
    // taps.
    EXPECT_EQ(gate->geometry(), panel->rect());
    EXPECT_EQ(gate->findChild<QWidget *>("title")->accessibleName(), say("Shift Belum Dibuka", "No shift open"));
    EXPECT_EQ(gate->findChild<QWidget *>("message")->accessibleName(),
              say("Anda tidak dapat melakukan checkout sebelum shift dibuka.",
                  "You can't check out until a shift is open."));
    EXPECT_EQ(gate->findChild<QWidget *>("hint")->accessibleName(),
              say("Hubungi Admin atau Manager untuk membuka shift.", "Ask an admin or manager to open a shift."));
    AppButton *pay = panel->findChild<AppButton *>("pos-pay");
    EXPECT_FALSE(pay->isEnabled());
    QTest::mouseClick(pay, Qt::LeftButton);
    // The same spot again, this time with the click sent to the panel: the button's centre is
    // mapped through global coordinates into the panel's own.
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->mapFromGlobal(pay->mapToGlobal(pay->rect().center())));
    EXPECT_EQ(payPresses, 0);
    screenshot(panel, "cart-gate");

    // The panel stays up while the shift opens, so the gate must react to the change by itself.
    openShift();
    EXPECT_FALSE(gate->isVisible());
    EXPECT_TRUE(cart().cart()->isEmpty()) << "a new shift starts a new cart";
    // The new shift's cart is empty, and an empty cart cannot be paid, so a product goes in before
    // the button is checked.
    cart().add(till.get(posProductsProvider).latest().first());
    EXPECT_TRUE(pay->isEnabled());
    QTest::mouseClick(pay, Qt::LeftButton);
    EXPECT_EQ(payPresses, 1);
}

// Tries a drag on each side of the removal distance: 60 pixels leaves the line in place, while 10
// pixels past half the tile's width removes it.
TEST_P(CartPanelScreen, ASwipeFromRightToLeftRemovesTheLine)
{
    openShift();
    showProducts({product("roti", "Roti Bakar", 12000, 9), product("kopi", "Kopi Susu", 15000, 9)});
    CartPanel *panel = showPanel();
    for (const PosProduct &p : till.get(posProductsProvider).latest())
        cart().add(p);
    CartLineTile *roti = line(panel, "roti");

    swipe(roti, -60); // short: springs back
    EXPECT_EQ(roti->swipeOffset(), 0);
    EXPECT_EQ(cart().cart()->lines.size(), 2);
    EXPECT_EQ(sheet(), nullptr) << "a swipe is not a tap";

    // For a tile 380 wide this is a drag of -200. Taking the distance from the tile keeps the test
    // valid at other panel widths.
    swipe(roti, -roti->width() / 2 - 10);
    EXPECT_EQ(cart().cart()->qtyOf("roti"), 0);
    // Only the swiped line goes; its neighbour keeps its one piece.
    EXPECT_EQ(cart().cart()->qtyOf("kopi"), 1);
    settle();
    EXPECT_EQ(line(panel, "roti"), nullptr);
}

// The sheet outlives the panel that opened it, so its apply button can still be pressed when there
// is no panel left to take the result. The press must close the sheet and leave the cart alone.
TEST_P(CartPanelScreen, ASheetClosedAfterThePanelHasGoneChangesNothing)
{
    openShift();
    showProducts({product("roti", "Roti Bakar", 12000, 9)});
    QPointer<CartPanel> panel = showPanel();
    cart().add(till.get(posProductsProvider).latest().first());
    QTest::mouseClick(line(panel, "roti"), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_NE(sheet(), nullptr);
    auto *editor = sheet()->findChild<DiscountEditor *>();
    QTest::keyClicks(editor->amountField(), "10");
    // Deleted at once, not through the event loop, so the panel is surely gone before the button
    // is pressed. The QPointer turns null by itself.
    delete panel.data();
    QTest::mouseClick(editor->findChild<AppButton *>("discount-apply"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return sheet() == nullptr; }));
    QApplication::processEvents();
    // The line itself is still in the cart, since the cart belongs to the till's controller and
    // not to the panel.
    EXPECT_EQ(cart().cart()->lines.first().discount, Discount::none());
}

// Runs each test above once per language; say() then picks the wording to expect.
KUVRA_BOTH_LANGUAGES(CartPanelScreen);

} // namespace
} // namespace kuvra::testing
