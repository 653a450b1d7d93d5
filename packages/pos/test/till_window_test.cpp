// The till at the smallest window it runs in (1000×640), driven the way assistive technology
// drives it (a screen reader, voice input, UI automation over AT-SPI): every value set and every
// button pressed through Qt's accessibility interfaces alone. On each screen and dialog every shown
// button lies inside the window and every control has an accessible name.
#include "support/screen_test_support.h"

#include "pos/application/pos_cart_controller.h"
#include "pos/application/pos_products.h"
#include "pos/application/pos_session_controller.h"
#include "pos/presentation/widgets/rupiah_field.h"
#include "pos_fakes/fake_till.h"
#include "pos_fakes/pos_seed_shop.h"
#include "pos_fakes/till_test_shell.h"

#include "support/run_task.h"
#include "ui/atoms/app_chip.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace kuvra::testing {
namespace {

class TillWindow : public InBothLanguages {
protected:
    // The shown widget named name in the window, dialogs included, or null.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        for (T *w : shell->window()->findChildren<T *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    QAccessibleInterface *faceOf(const QString &name) const
    {
        QWidget *w = find(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    }

    // The press (or, for a choice, toggle) action of the control named name.
    void press(const QString &name, const QString &action = QAccessibleActionInterface::pressAction())
    {
        ASSERT_TRUE(spinUntil([&] { return find(name) != nullptr; })) << name.toStdString();
        QAccessibleInterface *face = faceOf(name);
        ASSERT_NE(face->actionInterface(), nullptr) << name.toStdString();
        ASSERT_TRUE(face->actionInterface()->actionNames().contains(action)) << name.toStdString();
        face->actionInterface()->doAction(action);
        // Qt's own buttons click 100 ms after the action, as a key press would.
        QTest::qWait(150);
        TillTestShell::settle();
    }

    // The text of the one-line editor in the field named name, replaced through its editable text.
    void enter(const QString &name, const QString &text)
    {
        ASSERT_TRUE(spinUntil([&] { return find(name) != nullptr; })) << name.toStdString();
        QWidget *field = find(name);
        auto *editor = qobject_cast<QLineEdit *>(field);
        if (!editor)
            editor = field->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr) << name.toStdString();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(editor);
        ASSERT_NE(face->editableTextInterface(), nullptr);
        face->editableTextInterface()->replaceText(0, static_cast<int>(face->text(QAccessible::Value).size()), text);
        TillTestShell::settle();
    }

    void check(const QString &screen)
    {
        TillTestShell::settle();
        ASSERT_EQ(shell->window()->size(), kSmallestWindow);
        faults += windowFaults(shell->window(), screen);
    }

    const PosCartController &cart() { return till.get(posCartProvider); }

    FakeTill till;
    std::unique_ptr<TillTestShell> shell;
    QStringList faults;
};

TEST_P(TillWindow, ADayThroughTheAccessibilityInterfaceOnTheSmallestWindow)
{
    shell = std::make_unique<TillTestShell>(till, kSmallestWindow);
    ASSERT_TRUE(spinUntil([&] { return shell->path() == "/pos/pin"; }));
    check("pin");
    press("cashier-Ani");
    check("pin pad");
    for (QChar digit : QStringLiteral("1111"))
        press(QStringLiteral("pin-key-") + digit);
    ASSERT_TRUE(spinUntil([&] { return shell->path() == "/pos/session"; }));
    ASSERT_TRUE(spinUntil([&] { return find("session-opening-cash") != nullptr; }));
    check("open shift");

    // The opening cash as the interface sets it is what the shift opens with.
    enter("session-opening-cash", "500000");
    EXPECT_EQ(find<RupiahField>("session-opening-cash")->text(), "500.000");
    press("session-open");
    ASSERT_TRUE(spinUntil([&] { return shell->path() == "/pos"; }));
    EXPECT_EQ(till.get(posSessionProvider).session()->shift->openingCash, 500000);
    ASSERT_TRUE(spinUntil([&] { return !till.get(posProductsProvider).latest().isEmpty(); }));
    check("register");

    // A category chosen through the interface filters, and only it is checked.
    press("category-Minuman", QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(find<AppChip>("category-Minuman")->selected());
    EXPECT_FALSE(faceOf("category-all")->state().checked);
    press("category-all", QAccessibleActionInterface::toggleAction());

    // Products in the cart, the order's discount typed through the interface, its kind chosen.
    PosCartController &lines = till.get(posCartProvider);
    for (const PosProduct &p : till.get(posProductsProvider).latest())
        if (p.id == seed::roti)
            lines.add(p);
    TillTestShell::settle();
    check("cart");
    press("order-discount");
    press("segment-1", QAccessibleActionInterface::toggleAction());
    enter("discount-value", "1000");
    EXPECT_EQ(cart().cart()->orderDiscount, (Discount{DiscountType::fixed, 1000}));
    EXPECT_FALSE(faceOf("segment-0")->state().checked);

    // The payment: card, then cash after all, the cash received typed through the interface.
    press("pos-pay");
    ASSERT_TRUE(spinUntil([&] { return find("payment-dialog") != nullptr; }));
    check("payment");
    shell->screenshot(shot("fit-payment"));
    press("payment-method-card", QAccessibleActionInterface::toggleAction());
    press("payment-method-cash", QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(find<AppChip>("payment-method-card")->isChecked()) << "one method is checked";
    EXPECT_EQ(faceOf("appModalSurface")->role(), QAccessible::Dialog);
    EXPECT_EQ(faceOf("appModalSurface")->text(QAccessible::Name), say("Pembayaran", "Payment"));
    enter("payment-cash", "100000");
    press("payment-confirm");
    ASSERT_TRUE(spinUntil([&] { return find("receipt-dialog") != nullptr; }));
    ASSERT_EQ(till.store->drafts().size(), 1);
    EXPECT_EQ(till.store->drafts().first().payment.method, PosPaymentMethod::cash);
    EXPECT_EQ(till.store->drafts().first().payment.amountPaid, 100000);
    EXPECT_EQ(till.store->drafts().first().orderDiscount, (Discount{DiscountType::fixed, 1000}));
    check("receipt");
    press("receipt-new-sale");

    // The end of the shift, its count typed through the interface.
    press("header-exit");
    ASSERT_TRUE(spinUntil([&] { return find("exit-dialog") != nullptr; }));
    check("exit");
    press("exit-close-and-exit");
    ASSERT_TRUE(spinUntil([&] { return find("close-cash") != nullptr; }));
    check("close shift");
    shell->screenshot(shot("fit-close-shift"));
    enter("close-cash", "612345");
    press("close-submit");
    ASSERT_TRUE(spinUntil([&] { return shell->path() == "/pos/pin"; }));
    const QList<PosCallRecord> &calls = till.store->calls();
    ASSERT_FALSE(calls.isEmpty());
    bool closedWithCount = false;
    for (const PosCallRecord &call : calls)
        closedWithCount = closedWithCount || (call.call == PosCall::closeShift && call.arguments.contains("612345"));
    EXPECT_TRUE(closedWithCount);

    EXPECT_EQ(faults, QStringList()) << faults.join('\n').toStdString();
}

KUVRA_BOTH_LANGUAGES(TillWindow);

} // namespace
} // namespace kuvra::testing
