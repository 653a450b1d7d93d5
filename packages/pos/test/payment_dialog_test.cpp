/*
 * Drives the payment and receipt dialogs as a cashier would: finds widgets by object name, clicks
 * and types, then reads the labels and the answer. In both fixtures open() starts the dialog's
 * coroutine detached, pumps the event loop, looks the dialog up in the window and returns a shared
 * Answer, which the coroutine fills when the dialog closes. Tests then spin until done is set,
 * since the answer may come some events later. Apart from the 47500 and zero totals, the amounts
 * come from one worked cart with a total of 30053.
 */
#include "pos_screen_fixture.h"

#include "pos/application/pos_cart_controller.h"
#include "pos/presentation/dialogs/payment_dialog.h"
#include "pos/presentation/widgets/pos_summary_row.h"
#include "pos/presentation/widgets/rupiah_field.h"

#include "support/run_task.h"
#include "sync/detach.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_chip.h"
#include "ui/atoms/styled_text.h"
#include "ui/organisms/app_modal.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace kuvra::testing {
namespace {

// What a dialog answered, once it has.
template<typename T>
struct Answer {
    // Kept apart from value because an empty value is itself an answer: a cancelled payment sets
    // done and leaves the optional empty, which would otherwise look like a dialog still open.
    bool done = false;
    T value{};
};

// Both parameters are taken by value so that they live in the coroutine frame: the detached task
// can finish after the caller's scope has gone and still write to an Answer its shared pointer
// keeps alive.
QCoro::Task<void> collect(QCoro::Task<std::optional<PosPayment>> task, std::shared_ptr<Answer<std::optional<PosPayment>>> out)
{
    out->value = co_await std::move(task);
    // Set last, so whoever sees done can already read the value.
    out->done = true;
}

// A receipt yields no result, so only done is written and the bool keeps its initial false.
QCoro::Task<void> collectReceipt(QCoro::Task<void> task, std::shared_ptr<Answer<bool>> out)
{
    co_await std::move(task);
    out->done = true;
}

class PaymentScreen : public PosScreen {
protected:
    void SetUp() override
    {
        PosScreen::SetUp();
        openShift();
    }

    // The cart of 12500 × 2 at 10 % off, 7000 with 1000 off and 5 % off the order: total 30053.
    void workedCart()
    {
        // Adding nasi twice gives one line of 2. The lines come to 25000 - 2500 = 22500 and 7000 -
        // 1000 = 6000, together 28500; 5 % off is 1425, leaving 27075; 11 % tax is 2978.25,
        // rounded to 2978, and the sum is 30053.
        PosCartController &cart = till.get(posCartProvider);
        cart.add(product("nasi", "Nasi Goreng", 12500, 10));
        cart.add(product("nasi", "Nasi Goreng", 12500, 10));
        cart.add(product("teh", "Es Teh", 7000, 10));
        cart.setLineDiscount("nasi", std::nullopt, {DiscountType::percent, 10});
        cart.setLineDiscount("teh", std::nullopt, {DiscountType::fixed, 1000});
        cart.setOrderDiscount({DiscountType::percent, 5});
        ASSERT_EQ(till.get(posCartTotalsProvider).value().total, 30053);
    }

    std::shared_ptr<Answer<std::optional<PosPayment>>> open(std::optional<PosPaymentMethod> method = std::nullopt)
    {
        // A dialog closed before is deleted from the event loop; let it go first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto answer = std::make_shared<Answer<std::optional<PosPayment>>>();
        detach(collect(showPaymentDialog(window.get(), method), answer), "payment dialog test");
        QApplication::processEvents();
        // The lookup is by name and would also match an earlier dialog that is still a child of
        // the window, hence the flush of deferred deletes above.
        dialog = window->findChild<QWidget *>("payment-dialog");
        // Not fatal, because ASSERT macros need a void function; each test therefore asserts the
        // dialog itself before using it.
        EXPECT_NE(dialog, nullptr);
        return answer;
    }

    // Gives "(none)" both for a label that does not exist and for a hidden one, so tests need not
    // know how the dialog takes a row away. isVisibleTo asks only about visibility within the
    // dialog, not whether the window is on screen.
    QString textOf(const char *name) const
    {
        auto *text = dialog->findChild<StyledText *>(name);
        return text && text->isVisibleTo(dialog) ? text->text() : QStringLiteral("(none)");
    }
    QLineEdit *cash() const { return dialog->findChild<RupiahField *>("payment-cash")->lineEdit(); }
    AppButton *confirm() const { return dialog->findChild<AppButton *>("payment-confirm"); }
    // Counts up from payment-suggestion-0 until a number has no button, so the names must run
    // without gaps.
    QStringList suggestions() const
    {
        QStringList labels;
        for (int i = 0; auto *button = dialog->findChild<AppButton *>(QStringLiteral("payment-suggestion-%1").arg(i)); ++i)
            labels << button->label();
        return labels;
    }
    void choose(const char *method) { QTest::mouseClick(dialog->findChild<AppChip *>(method), Qt::LeftButton); }
    // Selecting everything first makes the paste replace the old text. The field receives the
    // whole string in one edit, where keyClicks would send it character by character.
    void pasteCash(const QString &text)
    {
        QApplication::clipboard()->setText(text);
        cash()->selectAll();
        cash()->paste();
    }

    // Turns null by itself when the widget is deleted, so a closed dialog leaves no dangling
    // pointer here.
    QPointer<QWidget> dialog;
};

TEST_P(PaymentScreen, ForeignOrNoDigitsLeaveTheCashShortUntilCardIsChosen)
{
    workedCart();
    // The second string is 30000 in Arabic-Indic digits. Unicode counts them as digits, yet the
    // field must drop them just as it drops letters.
    for (const QString &pasted : {QStringLiteral("abc"), QStringLiteral("٣٠٠٠٠")}) {
        SCOPED_TRACE(pasted.toStdString());
        auto answer = open();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(textOf("payment-total"), "Rp30.053");
        EXPECT_TRUE(dialog->findChild<AppChip *>("payment-method-cash")->selected());
        // The tendered amount starts at the total: payable at once, with no change.
        EXPECT_EQ(cash()->text(), "30.053");
        EXPECT_EQ(textOf("payment-change"), "Rp0");
        EXPECT_TRUE(confirm()->isEnabled());

        pasteCash(pasted);
        EXPECT_EQ(cash()->text(), "");
        // An empty field counts as nothing tendered, so the whole total is short and the shortfall
        // takes the place of the change.
        EXPECT_EQ(textOf("payment-shortfall"), say("Kurang Rp30.053", "Rp30.053 short"));
        EXPECT_EQ(textOf("payment-change"), "(none)");
        EXPECT_FALSE(confirm()->isEnabled());

        choose("payment-method-card");
        EXPECT_EQ(textOf("payment-hint-text"),
                  say("Proses kartu di mesin EDC, lalu konfirmasi setelah transaksi disetujui.",
                      "Run the card on the card machine (EDC), then confirm once the transaction is approved."));
        EXPECT_EQ(confirm()->label(), say("Proses Kartu", "Process Card"));
        // Card needs no tendered amount, so the empty cash field no longer blocks confirming, and
        // the answer carries the total as paid with no change.
        ASSERT_TRUE(confirm()->isEnabled());
        QTest::mouseClick(confirm(), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return answer->done; }));
        EXPECT_EQ(answer->value, (PosPayment{PosPaymentMethod::card, 30053, 0}));
    }
}

TEST_P(PaymentScreen, SuggestionsAndChangeForATotalOf47500)
{
    // 42793 + 11 % tax is 47500.
    till.get(posCartProvider).add(product("p", "Barang", 42793, 10));
    ASSERT_EQ(till.get(posCartTotalsProvider).value().total, 47500);
    auto answer = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(suggestions(), QStringList({say("Uang Pas", "Exact amount"), "Rp48.000", "Rp50.000", "Rp100.000"}));
    // Numbering starts at 0 with the exact amount, so 2 is Rp50.000 and the change is 50000 -
    // 47500 = 2500.
    QTest::mouseClick(dialog->findChild<AppButton *>("payment-suggestion-2"), Qt::LeftButton);
    EXPECT_EQ(cash()->text(), "50.000");
    EXPECT_EQ(textOf("payment-change"), "Rp2.500");

    cash()->selectAll();
    // The field groups the typed digits, but the answer carries plain numbers: 100000 paid and
    // 100000 - 47500 = 52500 back.
    QTest::keyClicks(cash(), "100000");
    EXPECT_EQ(cash()->text(), "100.000");
    EXPECT_EQ(textOf("payment-change"), "Rp52.500");
    EXPECT_EQ(confirm()->label(), say("Selesaikan Pembayaran", "Complete payment"));
    QTest::mouseClick(confirm(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return answer->done; }));
    EXPECT_EQ(answer->value, (PosPayment{PosPaymentMethod::cash, 100000, 52500}));
}

TEST_P(PaymentScreen, AZeroTotalConfirmsAtOnceAndSwitchingMethodsKeepsTheTypedCash)
{
    // The cart is still empty, so the total is 0: there is nothing to suggest, and 0 tendered
    // already covers it.
    auto zero = open();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(suggestions().isEmpty());
    EXPECT_TRUE(confirm()->isEnabled());
    QTest::mouseClick(confirm(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return zero->done; }));
    EXPECT_EQ(zero->value, (PosPayment{PosPaymentMethod::cash, 0, 0}));

    workedCart();
    auto answer = open();
    ASSERT_TRUE(dialog);
    cash()->selectAll();
    QTest::keyClicks(cash(), "20000");
    choose("payment-method-qris");
    EXPECT_TRUE(dialog->findChild<QWidget *>("payment-hint-large"));
    EXPECT_EQ(confirm()->label(), say("Konfirmasi Pembayaran", "Confirm payment"));
    // The field is hidden, not destroyed, so cash() still finds it and the typed 20.000 is there
    // on the way back, short by 30053 - 20000 = 10053.
    EXPECT_FALSE(cash()->isVisibleTo(dialog));
    choose("payment-method-cash");
    EXPECT_EQ(cash()->text(), "20.000");
    EXPECT_EQ(textOf("payment-shortfall"), say("Kurang Rp10.053", "Rp10.053 short"));
    EXPECT_FALSE(confirm()->isEnabled());

    // Cancel answers nothing.
    QTest::mouseClick(dialog->findChild<AppButton *>("payment-cancel"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return answer->done; }));
    EXPECT_FALSE(answer->value);
}

TEST_P(PaymentScreen, APreselectedMethodAndAClickOutsideAnswerNothing)
{
    workedCart();
    auto answer = open(PosPaymentMethod::card);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->findChild<AppChip *>("payment-method-card")->selected());
    screenshot(window.get(), "payment-card");
    // The point is in the route's own coordinates, near its top left corner and clear of the
    // dialog.
    QTest::mouseClick(window->findChild<AppModalRoute *>(), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(spinUntil([&] { return answer->done; }));
    EXPECT_FALSE(answer->value);
}

TEST_P(PaymentScreen, PaymentLooksRight)
{
    workedCart();
    auto answer = open();
    ASSERT_TRUE(dialog);
    screenshot(window.get(), "payment-cash");
    pasteCash("20000");
    screenshot(window.get(), "payment-short");
    choose("payment-method-qris");
    // Lets the layout settle after the switch; a hint lower than its size hint would have its text
    // cut off.
    QApplication::processEvents();
    EXPECT_GE(dialog->findChild<QWidget *>("payment-hint")->height(),
              dialog->findChild<QWidget *>("payment-hint")->sizeHint().height());
    screenshot(window.get(), "payment-qris");
}

// The worked cart as a finished sale. Subtotal, tax and total are fixed whatever is passed, so the
// caller must work out a change that fits, such as 100000 - 30053 = 69947.
Sale saleOf(PosPaymentMethod method, Money paid, Money change, Money discount)
{
    PosCartLine nasi{.productId = "nasi", .name = "Nasi Goreng", .unitPrice = 12500, .qty = 2,
                     .discount = {DiscountType::percent, 10}};
    PosCartLine teh{.productId = "teh", .name = "Es Teh", .unitPrice = 7000, .qty = 1,
                    .discount = {DiscountType::fixed, 1000}};
    return {.id = "s1", .number = "TRM-482-0001", .cashierName = "Ani", .lines = {nasi, teh},
            .totals = {.subtotal = 28500, .discountAmount = discount, .tax = 2978, .total = 30053, .itemCount = 3},
            .payment = {method, paid, change},
            .createdAt = QDateTime(QDate(2025, 3, 7), QTime(14, 5))};
}

class ReceiptScreen : public PosScreen {
protected:
    std::shared_ptr<Answer<bool>> open(const Sale &sale)
    {
        auto answer = std::make_shared<Answer<bool>>();
        detach(collectReceipt(showReceiptDialog(window.get(), sale), answer), "receipt dialog test");
        QApplication::processEvents();
        dialog = window->findChild<QWidget *>("receipt-dialog");
        EXPECT_NE(dialog, nullptr);
        return answer;
    }
    QString row(const char *name) const
    {
        auto *summary = dialog->findChild<PosSummaryRow *>(name);
        return summary ? summary->labelText()->text() + " | " + summary->valueText()->text() : QStringLiteral("(none)");
    }
    QString line(const char *name) const
    {
        auto *text = dialog->findChild<StyledText *>(name);
        return text ? text->text() : QStringLiteral("(none)");
    }
    QPointer<QWidget> dialog;
};

TEST_P(ReceiptScreen, ACashSaleShowsEveryRowAndClosesOnlyWithNewSale)
{
    auto answer = open(saleOf(PosPaymentMethod::cash, 100000, 69947, 1425));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(line("receipt-header"), till.config->receiptHeader);
    EXPECT_EQ(line("receipt-branch"), till.config->branchName);
    EXPECT_EQ(line("receipt-number"), "No. TRM-482-0001");
    EXPECT_EQ(line("receipt-date"), "07/03/2025 14.05");
    EXPECT_EQ(line("receipt-cashier"), say("Kasir: Ani", "Cashier: Ani"));
    QStringList lines;
    // The item rows share one object name, so findChildren collects them all. Amounts are after
    // the line's own discount: 2 × 12500 less 10 % is 22500.
    for (auto *summary : dialog->findChildren<PosSummaryRow *>("receipt-line"))
        lines << summary->labelText()->text() + " | " + summary->valueText()->text();
    EXPECT_EQ(lines, QStringList({"2 × Rp12.500 | Rp22.500", "1 × Rp7.000 | Rp6.000"}));
    EXPECT_EQ(row("receipt-subtotal"), "Subtotal | Rp28.500");
    // Only the order discount, 5 % of 28500, stands here; the line discounts are already in the
    // subtotal.
    EXPECT_EQ(row("receipt-discount"), say("Diskon | -Rp1.425", "Discount | -Rp1.425"));
    EXPECT_EQ(row("receipt-tax"), say("Pajak (11%) | Rp2.978", "Tax (11%) | Rp2.978"));
    EXPECT_EQ(row("receipt-total"), "Total | Rp30.053");
    EXPECT_EQ(row("receipt-paid"), say("Dibayar (Tunai) | Rp100.000", "Paid (Cash) | Rp100.000"));
    EXPECT_EQ(row("receipt-change"), say("Kembalian | Rp69.947", "Change | Rp69.947"));
    screenshot(window.get(), "receipt-cash");

    // A click outside and Escape leave it; print only tells there is no printer.
    QTest::mouseClick(window->findChild<AppModalRoute *>(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::mouseClick(dialog->findChild<AppButton *>("receipt-print"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<AppButton *>("receipt-print"), Qt::LeftButton);
    // Handles whatever the clicks have queued, so that done being false afterwards means the
    // dialog really stayed open.
    QApplication::processEvents();
    EXPECT_FALSE(answer->done);
    EXPECT_EQ(toast(), say("Printer belum dikonfigurasi.", "No printer set up yet."));
    QTest::mouseClick(dialog->findChild<AppButton *>("receipt-new-sale"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return answer->done; }));
}

TEST_P(ReceiptScreen, AQrisSaleWithoutOrderDiscountHasNoDiscountOrChangeRow)
{
    auto answer = open(saleOf(PosPaymentMethod::qris, 30053, 0, 0));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(row("receipt-discount"), "(none)");
    EXPECT_EQ(row("receipt-change"), "(none)");
    EXPECT_EQ(row("receipt-paid"), say("Dibayar (QRIS) | Rp30.053", "Paid (QRIS) | Rp30.053"));
    screenshot(window.get(), "receipt-qris");
    QTest::mouseClick(dialog->findChild<AppButton *>("receipt-new-sale"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return answer->done; }));
}

TEST_P(PaymentScreen, TheDialogOutlivesItsWindowQuietly)
{
    workedCart();
    auto answer = open();
    ASSERT_TRUE(dialog);
    // Destroys the window while the dialog is open. The waiting coroutine must still finish, with
    // an empty answer, instead of hanging.
    window.reset();
    ASSERT_TRUE(spinUntil([&] { return answer->done; }));
    EXPECT_FALSE(answer->value);
}

// TEST_P bodies run only through an instantiation, so another parameterised fixture needs its own
// line here.
KUVRA_BOTH_LANGUAGES(PaymentScreen);
KUVRA_BOTH_LANGUAGES(ReceiptScreen);

} // namespace
} // namespace kuvra::testing
