/*
 * Plays a cashier's whole day through the real window over a fake store: PIN, opening the shift, a
 * cash, a QRIS and a card sale, then closing. Buttons and fields are worked with mouse and key
 * events, while the cart is filled directly through its controller. Each step waits for the path
 * or dialog that the previous one leads to, and the store's call record is checked at the end. The
 * steps share one till, so later figures depend on earlier sales.
 */
#include "support/screen_test_support.h"

#include "pos/application/pos_cart_controller.h"
#include "pos/application/pos_products.h"
#include "pos/domain/pos_failure.h"
#include "pos/presentation/widgets/pos_summary_row.h"
#include "pos/presentation/widgets/rupiah_field.h"
#include "pos_fakes/fake_till.h"
#include "pos_fakes/pos_seed_shop.h"
#include "pos_fakes/till_test_shell.h"

#include "support/run_task.h"
#include "ui/atoms/app_chip.h"
#include "ui/atoms/styled_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace kuvra::testing {
namespace {

class TillDay : public InBothLanguages {
protected:
    // The shown widget named name in the window, dialogs included, or null.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        // Hidden widgets can carry the same name, so the first visible one is taken rather than
        // the first found.
        for (T *w : shell->window()->findChildren<T *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // A failed wait ends only this helper, not the test that called it, so later steps still run
    // and may fail too.
    void tap(const QString &name)
    {
        ASSERT_TRUE(spinUntil([&] { return find(name) != nullptr; })) << name.toStdString();
        QWidget *w = find(name);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        TillTestShell::settle();
        // Widgets closed with deleteLater are destroyed now, so that a later find cannot meet a
        // leftover of the dialog just closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString row(const char *name) const
    {
        auto *summary = find<PosSummaryRow>(name);
        // A missing row gives a fixed text instead of a null pointer, which lets a test assert
        // that the row is absent.
        return summary ? summary->labelText()->text() + " | " + summary->valueText()->text() : QStringLiteral("(none)");
    }
    // The field must already be shown, since it is looked up without waiting. Selecting everything
    // first makes the typed keys replace the old amount instead of adding to it.
    void type(const QString &field, const QString &text)
    {
        QLineEdit *edit = find<RupiahField>(field)->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Without a variant only a product that has none matches, so a product sold in variants needs
    // its variant named. When nothing matches, the failure is recorded and an empty product
    // returned, so the test goes on.
    PosProduct onSale(const QString &id, const std::optional<QString> &variant = std::nullopt)
    {
        for (const PosProduct &p : till.get(posProductsProvider).latest())
            if (p.id == id && p.variantId == variant)
                return p;
        ADD_FAILURE() << "no product " << id.toStdString();
        return {};
    }

    // Declared before the shell, which is built on it, so that it is destroyed after the shell.
    FakeTill till;
    std::unique_ptr<TillTestShell> shell;
};

TEST_P(TillDay, GateToPinToShiftToSalesToClose)
{
    shell = std::make_unique<TillTestShell>(till, QSize(1280, 800));
    ASSERT_TRUE(spinUntil([&] { return shell->path() == "/pos/pin"; }));
    tap("cashier-Ani");
    // The fourth digit submits the PIN; no confirming key is pressed.
    for (QChar digit : QStringLiteral("1111"))
        tap(QStringLiteral("pin-key-") + digit);
    ASSERT_TRUE(spinUntil([&] { return shell->path() == "/pos/session"; }));
    ASSERT_TRUE(spinUntil([&] { return find("session-opening-cash") != nullptr; }));
    type("session-opening-cash", "150000");
    tap("session-open");
    ASSERT_TRUE(spinUntil([&] { return shell->path() == "/pos"; }));
    // The products load on their own, and onSale can find nothing until they have arrived.
    ASSERT_TRUE(spinUntil([&] { return !till.get(posProductsProvider).latest().isEmpty(); }));

    // Two Roti Bakar at 10 % off, a small Kopi Susu with 1.000 off, 5 % off the order.
    PosCartController &cart = till.get(posCartProvider);
    cart.add(onSale(seed::roti));
    cart.add(onSale(seed::roti));
    cart.add(onSale(seed::kopi, seed::kopiKecil));
    // A line is addressed by product and variant, so this one discount covers both Roti Bakar.
    cart.setLineDiscount(seed::roti, std::nullopt, {DiscountType::percent, 10});
    cart.setLineDiscount(seed::kopi, seed::kopiKecil, {DiscountType::fixed, 1000});
    cart.setOrderDiscount({DiscountType::percent, 5});
    TillTestShell::settle();
    tap("pos-pay");
    type("payment-cash", "100000");
    tap("payment-confirm");
    ASSERT_TRUE(spinUntil([&] { return find("receipt-dialog") != nullptr; }));
    // The line discounts are already in the subtotal. The order's 5 % of 35.600 is 1.780, which
    // leaves 33.820; 11 % of that is 3.720,2, rounded to 3.720, and the total is 37.540. From
    // 100.000 paid, 62.460 is change.
    EXPECT_EQ(row("receipt-subtotal"), "Subtotal | Rp35.600");
    EXPECT_EQ(row("receipt-discount"), say("Diskon | -Rp1.780", "Discount | -Rp1.780"));
    EXPECT_EQ(row("receipt-tax"), say("Pajak (11%) | Rp3.720", "Tax (11%) | Rp3.720"));
    EXPECT_EQ(row("receipt-total"), "Total | Rp37.540");
    EXPECT_EQ(row("receipt-paid"), say("Dibayar (Tunai) | Rp100.000", "Paid (Cash) | Rp100.000"));
    EXPECT_EQ(row("receipt-change"), say("Kembalian | Rp62.460", "Change | Rp62.460"));
    shell->screenshot(shot("day-receipt"));
    tap("receipt-new-sale");

    // QRIS: no change row.
    cart.add(onSale(seed::roti));
    TillTestShell::settle();
    tap("pos-pay");
    tap("payment-method-qris");
    tap("payment-confirm");
    ASSERT_TRUE(spinUntil([&] { return find("receipt-dialog") != nullptr; }));
    EXPECT_EQ(row("receipt-change"), "(none)");
    tap("receipt-new-sale");

    // A card sale the store fails once, tried again with card.
    cart.add(onSale(seed::kopi, seed::kopiKecil));
    TillTestShell::settle();
    // Only the next createSale fails, so the second confirmation goes through without further
    // setup.
    till.store->failNext(PosCall::createSale, std::make_exception_ptr(std::runtime_error("link down")));
    tap("pos-pay");
    tap("payment-method-card");
    tap("payment-confirm");
    ASSERT_TRUE(spinUntil([&] { return find("appDialog") != nullptr; }));
    EXPECT_EQ(find("appDialog")->findChild<StyledText *>("title")->text(), say("Transaksi Gagal", "Transaction failed"));
    tap("confirm");
    ASSERT_TRUE(spinUntil([&] { return find("payment-dialog") != nullptr; }));
    // The reopened payment keeps the chosen method, so confirming again repeats a card sale.
    EXPECT_TRUE(find<AppChip>("payment-method-card")->selected());
    tap("payment-confirm");
    ASSERT_TRUE(spinUntil([&] { return find("receipt-dialog") != nullptr; }));
    tap("receipt-new-sale");
    // Cash, QRIS and the retried card sale; the failed attempt stored nothing.
    EXPECT_EQ(till.store->storedSales(), 3);

    // Close the shift: the count against the expected cash, then back to the PIN.
    tap("header-exit");
    tap("exit-close-and-exit");
    ASSERT_TRUE(spinUntil([&] { return find("close-cash") != nullptr; }));
    // The opening 150000 plus the cash sale of 37540. The QRIS and card sales put nothing in the
    // drawer, so the count matches, and the difference is shown even so.
    type("close-cash", "187540");
    TillTestShell::settle();
    EXPECT_NE(find("close-difference"), nullptr);
    shell->screenshot(shot("day-close"));
    tap("close-submit");
    ASSERT_TRUE(spinUntil([&] { return shell->path() == "/pos/pin"; }));

    QStringList writes;
    QStringList saleIds;
    // The record also holds reads, so only the three writing calls are picked out, in the order
    // they were made.
    for (const PosCallRecord &record : till.store->calls()) {
        if (record.call == PosCall::openShift)
            writes << "openShift";
        else if (record.call == PosCall::createSale) {
            writes << "createSale";
            saleIds << record.arguments.first();
        } else if (record.call == PosCall::closeShift)
            writes << "closeShift";
    }
    // Four createSale calls for three stored sales, because the failed attempt is recorded too.
    // The ids are therefore cash at 0, QRIS at 1, the failed card sale at 2 and its retry at 3.
    EXPECT_EQ(writes, QStringList({"openShift", "createSale", "createSale", "createSale", "createSale", "closeShift"}));
    ASSERT_EQ(saleIds.size(), 4);
    EXPECT_EQ(saleIds[2], saleIds[3]) << "the retried card sale keeps its id";
    EXPECT_NE(saleIds[0], saleIds[1]);
    // The window goes first, while the till it works on is still whole.
    shell.reset();
}

KUVRA_BOTH_LANGUAGES(TillDay);

} // namespace
} // namespace kuvra::testing
