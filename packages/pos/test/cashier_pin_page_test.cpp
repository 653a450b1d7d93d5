/*
 * Drives the PIN screen with clicks and key events on real widgets, then checks the texts, the
 * calls that reached the fake store and the route the shell ends on. Seeds, overrides, and
 * failures of the first roster read are set on the FakeTill before the shell is built, because the
 * page reads the roster as soon as it opens. From there a cashier is chosen if there are several,
 * the fourth digit starts the check by itself, and a good answer leads on to the session route.
 * The last test builds the page without a shell so that it can delete it in the middle of a check.
 */
#include "support/screen_test_support.h"

#include "pos_fakes/till_test_shell.h"
#include "support/run_task.h"

#include "pos/application/pos_device_controller.h"
#include "pos/application/pos_session_controller.h"
#include "pos/domain/pos_failure.h"
#include "pos/ports/pos_ports.h"
#include "pos/presentation/pages/cashier_pin_page.h"
#include "pos/presentation/widgets/gate_choice_button.h"
#include "pos/presentation/widgets/pin_pad.h"

#include "sync/shared_result.h"
#include "theme/material/app_fonts.h"
#include "theme/material/brand.h"
#include "ui/atoms/app_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <stdexcept>

namespace kuvra::testing {
namespace {

using namespace std::chrono_literals;

// The standard shop with only these cashiers linked to this till.
PosSeedShop shopWith(const QStringList &cashierIds)
{
    // Only the first terminal's links change, and the rest of the standard shop stays as it is. An
    // empty list gives a till without cashiers.
    PosSeedShop shop = PosSeedShop::standard();
    shop.terminals[0].cashierIds = cashierIds;
    return shop;
}

// A host's icon: a glyph of the icon font as a picture.
QIcon glyphIcon(char16_t glyph)
{
    QPixmap picture(40, 40);
    // A new QPixmap starts with undefined content, so it is cleared before the glyph is painted on
    // it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(iconFont(40));
    painter.setPen(BrandThemeMaterialX::light().scheme.onSurface);
    painter.drawText(picture.rect(), Qt::AlignCenter, QString(QChar(glyph)));
    return QIcon(picture);
}

// The helpers ask the router for its current page on every call, so they keep working after a pad
// has been replaced or the route has changed.
class CashierPin : public InBothLanguages {
protected:
    // Gives the pad only if there is exactly one. Null stands for none, as while the cashier list
    // shows, and also for two or more, so an old pad left beside a new one makes a test fail as
    // well.
    PinPad *pad(const TillTestShell &shell) const
    {
        const QList<PinPad *> pads = shell.router().page()->findChildren<PinPad *>();
        return pads.size() == 1 ? pads.first() : nullptr;
    }

    // Presses the keypad's keys, one per digit.
    void press(const TillTestShell &shell, const QString &digits) const
    {
        // Events settle after each digit, so when the fourth one starts the check, its outcome is
        // on screen by the time this returns, unless the test holds the store call.
        for (const QChar digit : digits) {
            clickOn(shell.router().page(), QStringLiteral("pin-key-") + digit);
            TillTestShell::settle();
        }
    }

    // Reads the painted colour rather than a property: the pixel halfway along the top edge, on
    // the border and away from the corners. The box has to exist; the tests use indexes 0 to 3.
    QColor borderOfBox(const TillTestShell &shell, int index) const
    {
        auto *box = shell.router().page()->findChild<QWidget *>(QStringLiteral("pin-dot-") + QString::number(index));
        return pixelOf(box, QPoint(box->width() / 2, 0));
    }

    // Source of the expected colours. Pixels are compared exactly, so this has to be the theme the
    // shell paints with.
    const AppTheme theme = BrandThemeMaterialX::light();
};

// With a single cashier there is nothing to choose, so the page names Ani at once and offers
// neither a list nor a way back to one.
TEST_P(CashierPin, OneCashierGoesStraightToThePadInTheKeyboardFocus)
{
    FakeTill till(shopWith({seed::ani.id}));
    TillTestShell shell(till);
    ASSERT_EQ(shell.path(), "/pos/pin");
    QWidget *page = shell.router().page();
    EXPECT_EQ(textOf(page, "header-title"), say("PIN Ani", "Ani's PIN"));
    EXPECT_EQ(textOf(page, "header-subtitle"), "Kasir Depan · Cabang Utama");
    ASSERT_NE(pad(shell), nullptr);
    // The number in the name tells one pad from the next. It is 0 here because no cashier was
    // picked and no PIN has failed yet.
    EXPECT_EQ(pad(shell)->objectName(), "pad-0");
    EXPECT_FALSE(shows(page, "pin-change-cashier"));
    EXPECT_FALSE(shows(page, "picker-title"));
    EXPECT_FALSE(shows(page, "pin-error"));
    EXPECT_FALSE(shows(page, "pin-checking"));

    // The pointer is used again after digits are typed: typing switches this key on and off but
    // does not rebuild the pad.
    auto *remove = page->findChild<QWidget *>("pin-key-delete");
    EXPECT_FALSE(remove->isEnabled()) << "nothing to delete yet";
    EXPECT_EQ(remove->accessibleName(), say("Hapus", "Delete"));
    for (int d = 0; d <= 9; ++d)
        EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("pin-key-") + QString::number(d))->accessibleName(),
                  QString::number(d));
    EXPECT_EQ(borderOfBox(shell, 0), theme.scheme.outline);

    // Qt reports a focus widget only while one of the application's windows is active, so the
    // window is activated and waited for before the focus is read.
    QApplication::setActiveWindow(shell.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.window()));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "pin-pad");

    // Two of the four boxes fill up: box 0 takes the primary border and the tint, while box 2
    // keeps the outline colour.
    press(shell, "12");
    EXPECT_EQ(pad(shell)->enteredCount(), 2);
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(borderOfBox(shell, 0), theme.scheme.primary);
    // The point (6, 6) lies inside the border, where the fill of the box shows.
    EXPECT_EQ(pixelOf(page->findChild<QWidget *>("pin-dot-0"), QPoint(6, 6)), theme.colors.primaryTint());
    EXPECT_EQ(borderOfBox(shell, 2), theme.scheme.outline);
    shell.screenshot(shot("pin-pad"));
    clickOn(page, "pin-key-delete");
    EXPECT_EQ(pad(shell)->enteredCount(), 1);
}

TEST_P(CashierPin, SeveralCashiersChooseFromTheListFirst)
{
    // The standard shop links five cashiers to this till, so the page opens with the list and
    // without a pad.
    FakeTill till;
    TillTestShell shell(till);
    QWidget *page = shell.router().page();
    EXPECT_EQ(textOf(page, "header-title"), say("Masukkan PIN", "Enter PIN"));
    EXPECT_EQ(textOf(page, "picker-title"), say("Pilih kasir", "Choose a cashier"));
    EXPECT_EQ(pad(shell), nullptr);
    QStringList names;
    QStringList roles;
    for (auto *choice : page->findChildren<GateChoiceButton *>()) {
        // Other buttons of this type may stand on the page too, and they would upset the exact
        // lists below.
        if (!choice->objectName().startsWith("cashier-"))
            continue;
        names << choice->objectName();
        roles << choice->trailing();
    }
    // The comparison fixes the order as well as the members. Names and roles match by index, so
    // the third entries make Citra the Manager.
    EXPECT_EQ(names, (QStringList{"cashier-Ani", "cashier-Budi", "cashier-Citra", "cashier-Dewi", "cashier-Eko"}));
    EXPECT_EQ(roles, (QStringList{"", "", "Manager", "Admin", ""})) << "a role only for managers and admins";
    shell.screenshot(shot("pin-picker"));

    clickOn(page, "cashier-Budi");
    TillTestShell::settle();
    EXPECT_EQ(textOf(page, "header-title"), say("PIN Budi", "Budi's PIN"));
    ASSERT_NE(pad(shell), nullptr);
    EXPECT_EQ(pad(shell)->objectName(), "pad-1");
    auto *change = page->findChild<AppButton *>("pin-change-cashier");
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->label(), say("Ganti kasir", "Change cashier"));
    shell.screenshot(shot("pin-pad-change-cashier"));

    clickOn(page, "pin-change-cashier");
    TillTestShell::settle();
    EXPECT_EQ(pad(shell), nullptr);
    EXPECT_TRUE(shows(page, "cashier-Ani"));
    EXPECT_EQ(textOf(page, "header-title"), say("PIN Budi", "Budi's PIN")) << "the title names the last choice";
    clickOn(page, "cashier-Dewi");
    TillTestShell::settle();
    // Budi's pad was number 1 and this one is number 3, because going back to the list counts as a
    // step of its own. Each choice therefore starts on a pad of its own, with no digits left from
    // the one before.
    EXPECT_EQ(pad(shell)->objectName(), "pad-3");
    // The number of calls so far is also the index of the next one, which is how the sign-in is
    // found below among the reads that follow it.
    const qsizetype before = till.store->calls().size();
    press(shell, "4444");
    EXPECT_EQ(shell.path(), "/pos/session");
    // The sign-in is the pad's call; the open-shift screen's reads follow it.
    ASSERT_GT(till.store->calls().size(), before);
    EXPECT_EQ(till.store->calls().at(before).call, PosCall::verifyTerminalPin);
    EXPECT_EQ(till.store->calls().at(before).arguments, (QStringList{seed::dewi.id, "4444"}));
}

TEST_P(CashierPin, AFailedRosterAndAnEmptyOneOfferTryAgainAboveTheGateActions)
{
    FakeTill till(shopWith({}));
    int attendance = 0;
    QWidget *context = nullptr;
    // The action is in place before the shell builds the page. It records how often it ran and
    // with which widget.
    till.container->overrideWithValue(
        posGateActionsProvider,
        std::make_shared<QList<PosGateAction>>(QList<PosGateAction>{{say("Absen dengan PIN", "Attendance by PIN"), glyphIcon(0xEA67),
                                                                     [&](QWidget *screen) {
                                                                         ++attendance;
                                                                         context = screen;
                                                                     }}}));
    // Only the first roster read fails. The next ones answer with the shop's empty list, so a
    // single test passes through both states. The exception's own text is not shown to the
    // cashier: the message expected below is the general one.
    till.store->failNext(PosCall::terminalCashiers, std::runtime_error("database is locked"));
    TillTestShell shell(till);
    QWidget *page = shell.router().page();
    ASSERT_TRUE(shows(page, "roster-error"));
    EXPECT_EQ(textOf(page, "roster-message"),
              say("Terjadi kesalahan. Silakan coba lagi.", "Something went wrong. Please try again."));
    EXPECT_EQ(page->findChild<AppButton *>("roster-retry")->label(), say("Coba Lagi", "Try again"));
    EXPECT_EQ(pad(shell), nullptr);
    // The gate actions have to stay within reach although nobody can sign in.
    EXPECT_TRUE(shows(page, "gate-action-0"));
    shell.screenshot(shot("pin-roster-failed"));

    clickOn(page, "roster-retry");
    TillTestShell::settle();
    ASSERT_TRUE(shows(page, "roster-empty"));
    EXPECT_EQ(textOf(page, "roster-message"), say("Belum ada kasir di terminal ini", "No cashiers on this till yet"));
    EXPECT_EQ(textOf(page, "roster-hint"),
              say("Minta pemilik menugaskan kasir ke terminal ini di panel POS → Kasir, lalu tekan Coba Lagi.",
                  "Ask the owner to assign a cashier to this till in the POS panel → Cashiers, then tap Try again."));
    EXPECT_EQ(textOf(page, "header-title"), say("Masukkan PIN", "Enter PIN"));
    EXPECT_TRUE(shows(page, "gate-action-0"));
    shell.screenshot(shot("pin-no-cashiers"));

    clickOn(page, "roster-retry");
    TillTestShell::settle();
    // One read when the page opened, which failed, and one for each of the two presses on Try
    // again.
    EXPECT_EQ(till.store->count(PosCall::terminalCashiers), 3);
    clickOn(page, "gate-action-0");
    EXPECT_EQ(attendance, 1);
    EXPECT_EQ(context, page) << "the action runs with the screen as its context";
}

TEST_P(CashierPin, AWrongPinGivesAFreshPadWithDangerBordersAndTheText)
{
    FakeTill till(shopWith({seed::ani.id}));
    TillTestShell shell(till);
    // The PIN that signs Ani in is 1111, so the fourth 9 brings a refusal.
    press(shell, "9999");
    ASSERT_NE(pad(shell), nullptr);
    // The refused pad, number 0, is replaced by number 1 instead of being emptied, which is why
    // the count below starts from nothing.
    EXPECT_EQ(pad(shell)->objectName(), "pad-1");
    EXPECT_EQ(pad(shell)->enteredCount(), 0);
    QWidget *page = shell.router().page();
    EXPECT_EQ(textOf(page, "pin-error"), say("PIN salah. Silakan coba lagi.", "Wrong PIN. Please try again."));
    // All four boxes turn red although they are empty: the colour belongs to the failed attempt
    // and not to the digits.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(borderOfBox(shell, i), theme.scheme.error) << i;
    EXPECT_EQ(shell.path(), "/pos/pin");
    shell.screenshot(shot("pin-wrong"));

    press(shell, "1");
    EXPECT_TRUE(shows(page, "pin-error")) << "the text stays while the next PIN is typed";
}

// Counts the attempts on both sides of the limit, then moves the fake clock to the end of the
// lock.
TEST_P(CashierPin, TheFifthWrongPinLocksForFifteenMinutesThenTheRightOneSignsIn)
{
    FakeTill till(shopWith({seed::ani.id}));
    TillTestShell shell(till);
    // The first four failures still give the ordinary text, so a limit that came one attempt too
    // early would show here.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        press(shell, "0000");
        EXPECT_EQ(textOf(shell.router().page(), "pin-error"),
                  say("PIN salah. Silakan coba lagi.", "Wrong PIN. Please try again."))
            << attempt;
    }
    // The fake clock stands at 08.00 in Jakarta, and 15 minutes later is 08.15. The time is
    // written with a dot in both languages.
    const QString locked = say("Terlalu banyak percobaan PIN. Coba lagi setelah 08.15.",
                               "Too many PIN attempts. Try again after 08.15.");
    press(shell, "0000");
    EXPECT_EQ(textOf(shell.router().page(), "pin-error"), locked) << "08.00 in Jakarta, and 15 minutes";
    shell.screenshot(shot("pin-locked"));
    press(shell, "1111");
    EXPECT_EQ(textOf(shell.router().page(), "pin-error"), locked) << "even the right PIN, while locked";
    EXPECT_EQ(shell.path(), "/pos/pin");

    // Exactly 15 minutes are enough: at 08.15 itself the lock is over and the same PIN is
    // accepted.
    till.clock->advance(15min);
    press(shell, "1111");
    EXPECT_EQ(shell.path(), "/pos/session");
    EXPECT_EQ(till.get(posSessionProvider).session()->cashier, seed::ani);
}

TEST_P(CashierPin, AGateAnsweringNoLeavesNobodySignedIn)
{
    FakeTill till(shopWith({seed::ani.id}));
    QList<Cashier> asked;
    QWidget *context = nullptr;
    // The gate is a coroutine that has the last word after a correct PIN. This one notes who was
    // asked about and on which screen, then refuses.
    till.container->overrideWithValue(
        posSignInGateProvider, std::make_shared<PosSignInGate>([&](QWidget *screen, Cashier cashier) -> QCoro::Task<bool> {
            asked << cashier;
            context = screen;
            co_return false;
        }));
    TillTestShell shell(till);
    press(shell, "1111");
    EXPECT_EQ(asked, QList<Cashier>{seed::ani});
    EXPECT_EQ(context, shell.router().page());
    EXPECT_EQ(textOf(shell.router().page(), "pin-error"),
              say("Belum masuk. Masukkan PIN lagi untuk mencoba lagi.", "Not signed in. Enter the PIN again to retry."));
    // The session itself must stay without a cashier. Checking only the route would miss a sign-in
    // that was stored but not followed by a change of page.
    EXPECT_FALSE(till.get(posSessionProvider).session()->cashier);
    EXPECT_EQ(shell.path(), "/pos/pin");
}

TEST_P(CashierPin, TheKeyboardTakesFourDigitsOnceAndNothingWhileChecking)
{
    FakeTill till;
    TillTestShell shell(till);
    clickOn(shell.router().page(), "cashier-Citra");
    TillTestShell::settle();
    QWidget *keys = shell.router().page()->findChild<QWidget *>("pin-pad");
    ASSERT_NE(keys, nullptr);

    // One digit short of a PIN, so nothing has started yet and both Enter keys have to be ignored.
    QTest::keyClicks(keys, "333");
    QTest::keyClick(keys, Qt::Key_Return);
    QTest::keyClick(keys, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(till.store->count(PosCall::verifyTerminalPin), 0) << "Enter with three digits does nothing";
    EXPECT_EQ(pad(shell)->enteredCount(), 3);
    // QTest::keyClick sends no auto-repeat events, so the event is built by hand. Without this
    // rule a key held too long would fill the remaining boxes.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, "3", /*autorep=*/true);
    QApplication::sendEvent(keys, &held);
    EXPECT_FALSE(held.isAccepted()) << "a held key's repeats pass on";
    EXPECT_EQ(pad(shell)->enteredCount(), 3);
    // Four presses for three digits: the last one meets an empty pad.
    QTest::keyClick(keys, Qt::Key_Backspace);
    QTest::keyClick(keys, Qt::Key_Backspace);
    QTest::keyClick(keys, Qt::Key_Backspace);
    QTest::keyClick(keys, Qt::Key_Backspace);
    EXPECT_EQ(pad(shell)->enteredCount(), 0) << "Backspace on an empty pad does nothing";
    // A key the pad has no use for is left unaccepted, so that Qt can offer it to the parent
    // widgets.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(keys, &letter);
    EXPECT_FALSE(letter.isAccepted());

    // Holding the call keeps the check open, which makes the state in between visible and lets
    // further keys arrive during it.
    till.store->hold(PosCall::verifyTerminalPin);
    // The first four digits start the check with 1234. The other eight and the Return key come
    // while it runs, and may neither start a second call nor change the digits.
    QTest::keyClicks(keys, "123456789012");
    QTest::keyClick(keys, Qt::Key_Return);
    TillTestShell::settle();
    EXPECT_EQ(till.store->count(PosCall::verifyTerminalPin), 1);
    EXPECT_EQ(till.store->calls().last().arguments, (QStringList{seed::citra.id, "1234"}));
    EXPECT_EQ(pad(shell)->enteredCount(), 4);
    QWidget *page = shell.router().page();
    EXPECT_TRUE(shows(page, "pin-checking"));
    EXPECT_EQ(textOf(page, "pin-checking-text"), say("Memverifikasi…", "Checking…"));
    EXPECT_FALSE(page->findChild<QWidget *>("pin-change-cashier")->isEnabled());
    EXPECT_FALSE(page->findChild<QWidget *>("pin-key-5")->isEnabled());
    shell.screenshot(shot("pin-checking"));

    till.store->release(PosCall::verifyTerminalPin);
    TillTestShell::settle();
    // The store refuses 1234 for Citra, so her pad, number 1, gives way to number 2 and the
    // controls work again.
    EXPECT_EQ(pad(shell)->objectName(), "pad-2");
    EXPECT_TRUE(page->findChild<QWidget *>("pin-change-cashier")->isEnabled());
    EXPECT_FALSE(shows(page, "pin-checking"));
}

TEST_P(CashierPin, APageGoneWhileThePinIsCheckedTouchesNothing)
{
    FakeTill till(shopWith({seed::ani.id}));
    int asked = 0;
    till.container->overrideWithValue(posSignInGateProvider,
                                      std::make_shared<PosSignInGate>([&](QWidget *, Cashier) -> QCoro::Task<bool> {
                                          ++asked;
                                          co_return true;
                                      }));
    // There is no shell here, so the device is started by hand before the page is built.
    runTask(till.get(posDeviceProvider).start());
    auto window = themedWindow();
    // The window is the parent, but deleting a child first is fine in Qt: it leaves its parent,
    // and the QPointer becomes null.
    QPointer<CashierPinPage> page = new CashierPinPage(*till.container, window.get());
    window->show();
    TillTestShell::settle();
    till.store->hold(PosCall::verifyTerminalPin);
    for (const char *digit : {"1", "1", "1", "1"})
        clickOn(page, QStringLiteral("pin-key-") + digit);
    EXPECT_EQ(till.store->count(PosCall::verifyTerminalPin), 1);
    // The page goes while its store call is still waiting, so the answer released next has no
    // screen to return to.
    delete page;
    till.store->release(PosCall::verifyTerminalPin);
    TillTestShell::settle();
    EXPECT_EQ(asked, 0) << "the gate answers no for a screen that has gone";
    // 1111 is the right PIN, so it is the missing page alone that keeps Ani from being signed in.
    EXPECT_FALSE(till.get(posSessionProvider).session()->cashier);
}

KUVRA_BOTH_LANGUAGES(CashierPin);

} // namespace
} // namespace kuvra::testing
