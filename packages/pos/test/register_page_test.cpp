/*
 * Runs the whole register page through its flows: layout by width, paying, retrying a failed sale,
 * exiting, closing the shift and the long-shift reminder. The tests click widgets by object name,
 * then read texts, session and checkout state, and the calls recorded by the fake store. Holding
 * or failing a store call creates the moments that are hard to reach otherwise, such as a page
 * deleted while a sale is pending. The till's clock is advanced by hand, and settle() or spinUntil
 * must run before a result is read, because dialogs and answers come through the event loop.
 */
#include "pos_screen_fixture.h"

#include "pos/application/checkout_controller.h"
#include "pos/application/pos_cart_controller.h"
#include "pos/application/pos_session_controller.h"
#include "pos/domain/pos_failure.h"
#include "pos/presentation/pages/pos_page.h"
#include "pos/presentation/widgets/cart_panel.h"
#include "pos/presentation/widgets/product_grid.h"
#include "pos/presentation/widgets/rupiah_field.h"
#include "pos_fakes/till_test_shell.h"

#include "support/run_task.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_chip.h"
#include "ui/atoms/count_badge.h"
#include "ui/atoms/styled_text.h"
#include "ui/organisms/app_modal.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace kuvra::testing {
namespace {

// Runs what the event loop has queued, deletions included.
void settle()
{
    // processEvents alone may leave deleteLater() objects alive when no event loop is running, so
    // their deletion events are sent explicitly. The last pass handles whatever those deletions
    // queued.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// The shown widget named name anywhere in root, or null.
template<typename T = QWidget>
T *shown(QWidget *root, const QString &name)
{
    // A hidden widget can carry the same name, for instance one on the tab not selected, so the
    // first visible match is taken and not simply the first.
    for (T *w : root->findChildren<T *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Returns a marker instead of failing, so a comparison prints "(none)" when no such widget is
// visible and "(no text)" when it holds no readable text. Containers such as the header chips are
// read through their inner chip-text.
QString textIn(QWidget *root, const QString &name)
{
    auto *w = shown<QWidget>(root, name);
    if (!w)
        return QStringLiteral("(none)");
    if (auto *text = qobject_cast<StyledText *>(w))
        return text->text();
    auto *inner = w->findChild<StyledText *>("chip-text");
    return inner ? inner->text() : QStringLiteral("(no text)");
}

// The ASSERT leaves only this helper; the calling test goes on after a missing widget. The click
// may delete the widget, so w is not used afterwards.
void click(QWidget *root, const QString &name)
{
    QWidget *w = shown(root, name);
    ASSERT_NE(w, nullptr) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
}

class RegisterScreen : public PosScreen {
protected:
    void SetUp() override
    {
        PosScreen::SetUp();
        openShift();
        // A stock of 200 leaves room for the 120 pieces that the badge test puts in the cart.
        till.store->setStock(seed::branch, seed::roti, std::nullopt, 200);
    }
    PosPage *showPage(int width, int height = 760)
    {
        // The window is kept at least 400 wide, while the page itself gets exactly the width asked
        // for.
        window->resize(std::max(width, 400), height);
        page = new PosPage(till.container, window.get());
        place(page, QRect(0, 0, width, height));
        return page;
    }
    void resizeTo(int width)
    {
        window->resize(width, 760);
        page->resize(width, 760);
    }
    PosCartController &cart() { return till.get(posCartProvider); }
    static PosProduct roti() { return product(seed::roti, "Roti Bakar", 12000, 200); }
    QWidget *w() const { return window.get(); }
    int cartWidth() const { return page->findChild<CartPanel *>()->width(); }
    bool paneShown(const char *type) const
    {
        if (QString(type) == "grid")
            return page->findChild<ProductGrid *>()->isVisible();
        return page->findChild<CartPanel *>()->isVisible();
    }
    void pay() { click(w(), "pos-pay"); }
    // Counts attempts, including those the store refused. Use storedSales() for sales that were
    // really kept.
    int sales() const
    {
        int count = 0;
        for (const PosCallRecord &record : till.store->calls())
            count += record.call == PosCall::createSale ? 1 : 0;
        return count;
    }
    // Becomes null when a test deletes the page, so it does not dangle through the rest of the
    // test.
    QPointer<PosPage> page;
};

TEST_P(RegisterScreen, BreakpointsAndTheTabBadge)
{
    // 840 is the narrowest wide layout; one pixel less switches to tabs, with products and cart
    // taking turns.
    showPage(840);
    EXPECT_TRUE(page->wide());
    EXPECT_TRUE(page->findChild<QWidget *>("pos-divider")->isVisible());
    EXPECT_EQ(cartWidth(), 380);
    EXPECT_FALSE(page->findChild<QWidget *>("pos-tabs")->isVisible());
    EXPECT_EQ(textIn(w(), "header-time"), "08.00");

    resizeTo(839);
    settle();
    EXPECT_FALSE(page->wide());
    EXPECT_TRUE(page->findChild<QWidget *>("pos-tabs")->isVisible());
    EXPECT_TRUE(paneShown("grid"));
    EXPECT_FALSE(paneShown("cart"));
    EXPECT_EQ(shown(w(), "header-time"), nullptr) << "the clock is for the wide layout";
    auto *badge = page->findChild<CountBadge *>("tab-cart-badge");
    EXPECT_FALSE(badge->isVisible());
    cart().add(roti());
    // A count of three digits must be shown in full, not shortened to something like 99+.
    cart().setQty(seed::roti, std::nullopt, 120);
    settle();
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), "120");
    screenshot(w(), "register-narrow");

    // The cart has a second step of its own: 380 pixels up to a page width of 1199, and 420 from
    // 1200.
    resizeTo(1199);
    settle();
    EXPECT_EQ(cartWidth(), 380);
    resizeTo(1200);
    settle();
    EXPECT_EQ(cartWidth(), 420);
    EXPECT_EQ(textIn(w(), "header-terminal"), till.config->terminalName);
    EXPECT_EQ(textIn(w(), "header-shift"), "Shift 0m");
    EXPECT_EQ(textIn(w(), "header-orders"), say("0 order", "Orders: 0"));
    EXPECT_EQ(textIn(w(), "header-name"), "Ani");
    EXPECT_EQ(textIn(w(), "header-date"), say("Min, 14 Jun", "Sun, 14 Jun"));
    EXPECT_EQ(shown(w(), "header-refresh")->toolTip(), say("Muat ulang produk", "Reload products"));
    EXPECT_EQ(shown(w(), "header-exit")->toolTip(), say("Keluar", "Exit"));
    screenshot(w(), "register-wide");
}

TEST_P(RegisterScreen, ASaleFromTheCartTabEndsOnProductsBehindTheReceipt)
{
    showPage(600);
    cart().add(roti());
    click(w(), "tab-cart");
    EXPECT_EQ(page->selectedTab(), 1);
    EXPECT_TRUE(paneShown("cart"));

    // Cancelling the payment changes nothing.
    pay();
    ASSERT_NE(shown(w(), "payment-dialog"), nullptr);
    click(w(), "payment-cancel");
    EXPECT_EQ(shown(w(), "payment-dialog"), nullptr);
    EXPECT_EQ(page->selectedTab(), 1);
    EXPECT_EQ(cart().cart()->lines.size(), 1);
    EXPECT_TRUE(std::holds_alternative<CheckoutIdle>(till.get(checkoutProvider).state()));
    EXPECT_EQ(sales(), 0);

    pay();
    click(w(), "payment-confirm");
    // If the receipt does not appear, the text of any visible message is printed, which usually
    // names the failure.
    ASSERT_TRUE(spinUntil([&] { return shown(w(), "receipt-dialog") != nullptr; }, std::chrono::seconds(3)))
        << textIn(w(), "message").toStdString();
    // The page returns to the products tab and empties the cart while the receipt is still open,
    // not when it is closed.
    EXPECT_EQ(page->selectedTab(), 0);
    EXPECT_TRUE(paneShown("grid"));
    EXPECT_TRUE(cart().cart()->lines.isEmpty());
    EXPECT_TRUE(std::holds_alternative<CheckoutIdle>(till.get(checkoutProvider).state()));
    EXPECT_EQ(shown(w(), "processing-dialog"), nullptr);
    click(w(), "receipt-new-sale");
    EXPECT_EQ(shown(w(), "receipt-dialog"), nullptr);
    EXPECT_EQ(textIn(w(), "header-orders"), say("1 order", "Orders: 1"));
}

TEST_P(RegisterScreen, AFailedCardSaleRetriesWithCardUnderTheSameId)
{
    showPage(1280);
    cart().add(roti());
    // Only the next createSale fails, so the retry further down goes through.
    till.store->failNext(PosCall::createSale, InsufficientStock("Roti Bakar", 0, 1));
    pay();
    click(w(), "payment-method-card");
    click(w(), "payment-confirm");
    ASSERT_TRUE(spinUntil([&] { return shown(w(), "appDialog") != nullptr; }));
    EXPECT_EQ(textIn(shown(w(), "appDialog"), "title"), say("Transaksi Gagal", "Transaction failed"));
    EXPECT_EQ(textIn(shown(w(), "appDialog"), "message"),
              say("Stok \"Roti Bakar\" tidak cukup. Tersedia: 0, diminta: 1.",
                  "Not enough stock of \"Roti Bakar\". Available: 0, requested: 1."));
    // Checkout is already idle while the failure dialog is open; otherwise the retry could not
    // start a new payment.
    EXPECT_TRUE(std::holds_alternative<CheckoutIdle>(till.get(checkoutProvider).state()));
    click(w(), "confirm");
    ASSERT_TRUE(spinUntil([&] { return shown(w(), "payment-dialog") != nullptr; }));
    EXPECT_TRUE(shown<AppChip>(w(), "payment-method-card")->selected());
    click(w(), "payment-confirm");
    ASSERT_TRUE(spinUntil([&] { return shown(w(), "receipt-dialog") != nullptr; }));
    EXPECT_EQ(till.store->storedSales(), 1);
    QStringList ids;
    for (const PosCallRecord &record : till.store->calls())
        if (record.call == PosCall::createSale)
            ids << record.arguments.first();
    ASSERT_EQ(ids.size(), 2);
    // Both attempts must carry the same sale id, so a repeated attempt can be recognised as the
    // same sale.
    EXPECT_EQ(ids[0], ids[1]);
    click(w(), "receipt-new-sale");
}

TEST_P(RegisterScreen, TheOverlayStaysThroughEscapeAndOutlivesThePage)
{
    showPage(1280);
    cart().add(roti());
    // Keeps the sale unanswered, which holds the processing overlay on screen for as long as the
    // test needs it.
    till.store->hold(PosCall::createSale);
    pay();
    click(w(), "payment-confirm");
    ASSERT_TRUE(spinUntil([&] { return shown(w(), "processing-dialog") != nullptr; }));
    EXPECT_EQ(textIn(w(), "processing-title"), say("Memproses Transaksi", "Processing transaction"));
    QTest::keyClick(shown(w(), "processing-dialog"), Qt::Key_Escape);
    // The point (4, 4) lies in the corner of the modal route, outside the dialog, so this is a
    // click on the backdrop.
    QTest::mouseClick(window->findChild<AppModalRoute *>(), Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    EXPECT_NE(shown(w(), "processing-dialog"), nullptr);
    screenshot(w(), "register-processing");

    // Signed out elsewhere: the page goes while the store still holds the sale.
    delete page;
    till.store->release(PosCall::createSale);
    // The overlay belongs to the window and outlives the page, so it has to close by itself once
    // the sale is answered. No receipt may follow, since the page that would show it is gone.
    ASSERT_TRUE(spinUntil([&] { return shown(w(), "processing-dialog") == nullptr; }));
    settle();
    EXPECT_EQ(shown(w(), "receipt-dialog"), nullptr);
}

TEST_P(RegisterScreen, ExitAndCloseFlows)
{
    showPage(1280);
    // Close and exit, then cancel the count: still on the register with the shift.
    click(w(), "header-exit");
    ASSERT_NE(shown(w(), "exit-dialog"), nullptr);
    click(w(), "exit-close-and-exit");
    // The count dialog opens only after the exit dialog has closed, so it has to be waited for.
    ASSERT_TRUE(spinUntil([&] { return shown(w(), "close-cancel") != nullptr; }));
    click(w(), "close-cancel");
    EXPECT_TRUE(till.get(posSessionProvider).session()->shift.has_value());

    // A close that fails shows a danger toast and keeps the session.
    till.store->failNext(PosCall::closeShift, PosNotFound("shift"));
    click(w(), "header-exit");
    click(w(), "exit-close-and-exit");
    ASSERT_TRUE(spinUntil([&] { return shown(w(), "close-submit") != nullptr; }));
    click(w(), "close-submit");
    ASSERT_TRUE(spinUntil([&] { return !toast().isEmpty(); }));
    EXPECT_TRUE(till.get(posSessionProvider).session()->shift.has_value());

    // Exit only signs out and leaves the shift open.
    click(w(), "header-exit");
    click(w(), "exit-only");
    EXPECT_FALSE(till.get(posSessionProvider).session()->cashier.has_value());
}

TEST_P(RegisterScreen, TheReminderAtNineHoursSnoozesForAnHour)
{
    showPage(1280);
    EXPECT_EQ(shown(w(), "shift-reminder"), nullptr);
    till.clock->advance(std::chrono::hours(9));
    settle();
    ASSERT_TRUE(spinUntil([&] { return shown(w(), "shift-reminder") != nullptr; }));
    EXPECT_EQ(textIn(w(), "reminder-title"), say("Shift sudah berjalan 9j", "Shift has been running for 9j"));
    EXPECT_EQ(textIn(w(), "header-shift"), "Shift 9j");
    screenshot(w(), "register-reminder");
    click(w(), "reminder-snooze");
    EXPECT_EQ(shown(w(), "shift-reminder"), nullptr);
    // The snooze lasts exactly 60 minutes: nothing after 59, and the reminder is back one minute
    // later.
    till.clock->advance(std::chrono::minutes(59));
    settle();
    EXPECT_EQ(shown(w(), "shift-reminder"), nullptr);
    till.clock->advance(std::chrono::minutes(1));
    ASSERT_TRUE(spinUntil([&] { return shown(w(), "shift-reminder") != nullptr; }));
}

TEST_P(RegisterScreen, TheReminderFollowsTheHeadersClock)
{
    showPage(1280);
    till.clock->advance(std::chrono::hours(9));
    ASSERT_TRUE(spinUntil([&] { return shown(w(), "shift-reminder") != nullptr; }));
    // The steps add up on top of the first nine hours: 9h + 30m is 9j 30m, and another 45m makes
    // 10j 15m. Header and reminder must agree at each step.
    const struct {
        std::chrono::minutes after;
        const char *duration;
    } steps[] = {{std::chrono::minutes(30), "9j 30m"}, {std::chrono::minutes(45), "10j 15m"}};
    for (const auto &step : steps) {
        till.clock->advance(step.after);
        settle();
        EXPECT_EQ(textIn(w(), "header-shift"), QStringLiteral("Shift ") + QString::fromLatin1(step.duration));
        EXPECT_EQ(textIn(w(), "reminder-title"),
                  say("Shift sudah berjalan ", "Shift has been running for ") + QString::fromLatin1(step.duration));
    }
}

TEST_P(RegisterScreen, AClosePendingWhenThePageGoesTouchesNothing)
{
    showPage(1280);
    till.store->hold(PosCall::closeShift);
    click(w(), "header-exit");
    click(w(), "exit-close-and-exit");
    ASSERT_TRUE(spinUntil([&] { return shown(w(), "close-submit") != nullptr; }));
    click(w(), "close-submit");
    // The page goes while closeShift is still held, so the answer finds nobody waiting. In
    // ExitAndCloseFlows, where the page is alive, the same failure does raise a toast.
    delete page;
    till.store->failNext(PosCall::closeShift, PosNotFound("shift"));
    till.store->release(PosCall::closeShift);
    settle();
    EXPECT_EQ(toast(), "") << "no toast for a page that has gone";
}

// Signed in, with no shift in the session.
class RegisterWithoutShift : public RegisterScreen {
protected:
    void SetUp() override
    {
        // Calls PosScreen's SetUp directly, skipping the one in RegisterScreen that would open a
        // shift. The login must finish before the test builds the page, hence runTask.
        PosScreen::SetUp();
        runTask(till.get(posSessionProvider).loginWithPin(seed::ani.id, {}, QStringLiteral("1111")));
    }
};

TEST_P(RegisterWithoutShift, TheHeaderSaysSoAndExitOnlySignsOut)
{
    showPage(1280);
    EXPECT_EQ(textIn(w(), "header-shift"), say("Belum ada shift", "No shift yet"));
    EXPECT_EQ(shown(w(), "header-orders"), nullptr);
    click(w(), "header-exit");
    ASSERT_NE(shown(w(), "exit-dialog"), nullptr);
    // With no shift there is nothing to close, so the exit dialog must not offer it.
    EXPECT_EQ(shown(w(), "exit-close-and-exit"), nullptr);
    click(w(), "exit-only");
    EXPECT_FALSE(till.get(posSessionProvider).session()->cashier.has_value());
}

KUVRA_BOTH_LANGUAGES(RegisterScreen);
// The derived fixture is a suite of its own and needs its own line; the one above does not cover
// it.
KUVRA_BOTH_LANGUAGES(RegisterWithoutShift);

} // namespace
} // namespace kuvra::testing
