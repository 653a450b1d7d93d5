/*
 * Drives the dialogs that end a shift or leave the till: closing one's own shift, force closing
 * someone else's with a supervisor's PIN, and choosing how to exit. Each show function returns a
 * task that finishes when its dialog is answered, so a case opens the dialog, works its widgets,
 * then runs the task for the result. The fake till supplies the session, the clock and a store
 * whose calls can be held, failed and counted. Widgets are found by object name, and the expected
 * texts come in Indonesian and English.
 */
#include "support/screen_test_support.h"

#include "pos_fakes/till_test_shell.h"
#include "support/run_task.h"

#include "pos/application/pos_session_controller.h"
#include "pos/domain/pos_failure.h"
#include "pos/presentation/dialogs/close_shift_dialog.h"
#include "pos/presentation/dialogs/exit_dialog.h"
#include "pos/presentation/dialogs/force_close_dialog.h"
#include "pos/presentation/widgets/pos_gate_header.h"
#include "pos/presentation/widgets/pos_tinted_box.h"
#include "pos/presentation/widgets/rupiah_field.h"

#include "theme/material/brand.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_select.h"
#include "ui/organisms/app_modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <stdexcept>

namespace kuvra::testing {
namespace {

using namespace std::chrono_literals;

// A shown window in the till's theme, a session to close and the dialogs over it.
class ShiftDialogs : public InBothLanguages {
protected:
    // The base class sets up first, then the window is made active, because several cases check
    // which widget has the keyboard focus or send keys to it.
    void SetUp() override
    {
        InBothLanguages::SetUp();
        window = themedWindow(QSize(1024, 900));
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

public:
    // Looks through the whole window, dialogs included, and gives null when nothing has that name
    // and type. Cases use this to check that a dialog has closed.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        return window->findChild<T *>(name);
    }

    // The modal layer over the window, or null when no dialog is open. Clicking near its corner
    // counts as a click outside the dialog.
    AppModalRoute *route() const { return window->findChild<AppModalRoute *>(); }

protected:

    // Ani signed in with an open shift of Rp100.000 in the drawer at 08.00, 2 h 5 min ago, and the
    // takings given.
    void signInWithShift(Money cash, Money card, Money qris)
    {
        PosSessionController &session = till.get(posSessionProvider);
        runTask(session.loginWithPin(seed::ani.id, {}, "1111"));
        runTask(session.openShift(QString(), 100000));
        // The clock moves after the shift has opened, so the dialog has a duration of 2 h 5 min to
        // show.
        till.clock->advance(2h + 5min);
        // Replaces the session's shift with a copy carrying the takings. The total is the sum of
        // the three methods, so the summary and the breakdown agree.
        session.resumeShift(session.session()
                                ->shift->withCashSales(cash)
                                .withCardSales(card)
                                .withQrisSales(qris)
                                .withTotalSales(cash + card + qris)
                                .withTotalTransactions(7));
    }

    const AppTheme theme = BrandThemeMaterialX::light();
    // Declared before the window, so it is destroyed after it. Dialogs in the window were given
    // this till's container and must not outlive it.
    FakeTill till;

public:
    // Public because lambdas in the cases reach it through a ShiftDialogs pointer, which protected
    // access would not allow from a derived test class.
    std::unique_ptr<QWidget> window;
};

TEST_P(ShiftDialogs, CloseShiftReconcilesTheSessionsShift)
{
    signInWithShift(50000, 70000, 30000);
    // The dialog is already on screen when this returns. The task is kept and only run at the end,
    // since it waits for the user's answer.
    auto task = showCloseShiftDialog(window.get(), *till.container);
    ASSERT_NE(find("close-shift-dialog"), nullptr);
    EXPECT_LE(route()->panel()->width(), 460);

    auto *header = find<PosGateHeader>("close-header");
    EXPECT_EQ(header->title(), say("Tutup Sesi", "Close shift"));
    EXPECT_EQ(header->subtitle(), say("Rekonsiliasi kas dan akhiri shift", "Reconcile the cash and end the shift"));
    EXPECT_EQ(header->accent(), theme.tokens.warning);
    EXPECT_EQ(textOf(window.get(), "close-summary"), say("Ringkasan Sesi", "Shift summary"));
    // The sales tile adds up every method: 50.000 + 70.000 + 30.000 = 150.000. That matches the
    // expected cash further down only by coincidence of the numbers.
    const struct {
        const char *tile;
        QString value;
        const char *label[2];
    } tiles[] = {
        {"stat-duration", "2j 5m", {"Durasi", "Duration"}},
        {"stat-orders", "7", {"Order", "Orders"}},
        {"stat-sales", "Rp150.000", {"Total Penjualan", "Total sales"}},
    };
    for (const auto &tile : tiles) {
        SCOPED_TRACE(tile.tile);
        QWidget *box = find(tile.tile);
        ASSERT_NE(box, nullptr);
        // Caption and value are read together from the accessible name, for example "Durasi: 2j
        // 5m". The value is the same in both languages.
        EXPECT_EQ(box->accessibleName(), say(tile.label[0], tile.label[1]) + ": " + tile.value);
    }
    EXPECT_EQ(textOf(window.get(), "close-breakdown"), say("Rincian Pembayaran", "Payment breakdown"));
    // The expected cash is the opening 100.000 plus the 50.000 taken in cash.
    const struct {
        const char *row;
        const char *label[2];
        QString value;
    } rows[] = {
        {"breakdown-cash", {"Tunai", "Cash"}, "Rp50.000"},
        {"breakdown-card", {"Kartu", "Card"}, "Rp70.000"},
        {"breakdown-qris", {"QRIS", "QRIS"}, "Rp30.000"},
        {"reconcile-opening", {"Saldo Awal", "Opening cash"}, "Rp100.000"},
        {"reconcile-cash", {"+ Pembayaran Tunai", "+ Cash payments"}, "Rp50.000"},
        // Card and QRIS takings are not in the drawer.
        {"reconcile-expected", {"Kas Diharapkan", "Expected cash"}, "Rp150.000"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(textOf(find(row.row), "summary-label"), say(row.label[0], row.label[1]));
        EXPECT_EQ(textOf(find(row.row), "summary-value"), row.value);
    }
    EXPECT_EQ(find(QStringLiteral("reconcile-cash"))->findChild<StyledText *>("summary-value")->style().color,
              theme.tokens.success);
    EXPECT_EQ(textOf(window.get(), "close-reconciliation"), say("Rekonsiliasi Kas", "Cash reconciliation"));

    auto *cash = find<RupiahField>("close-cash");
    EXPECT_EQ(textOf(cash, "caption"), say("Saldo Akhir *", "Closing cash *"));
    EXPECT_EQ(textOf(cash, "note"), say("Hitung uang tunai di laci", "Count the cash in the drawer"));
    EXPECT_EQ(cash->text(), "") << "starts empty";
    EXPECT_EQ(QApplication::focusWidget(), cash->lineEdit());
    EXPECT_EQ(textOf(window.get(), "difference-caption"), say("Selisih Kas", "Cash difference"));
    auto *notes = find<AppField>("close-notes");
    EXPECT_EQ(notes->label(), say("Catatan (opsional)", "Notes (optional)"));
    EXPECT_EQ(notes->textEdit()->placeholderText(), say("Catatan penutupan shift…", "Notes on closing the shift…"));
    EXPECT_EQ(find<AppButton>("close-cancel")->label(), say("Batal", "Cancel"));
    EXPECT_EQ(find<AppButton>("close-submit")->label(), say("Tutup Sesi", "Close shift"));

    struct Case {
        QString typed;
        QString shown;
        QString value;
        const char *status[2];
        QColor color;
    };
    // The difference is the counted cash less the expected 150.000, so 175.000 gives +Rp25.000 and
    // 125.000 gives Rp-25.000. An exact match still carries a plus sign. The order matters,
    // because the last amount typed is the one submitted below.
    const Case cases[] = {
        {"150000", "150.000", "+Rp0", {"Seimbang", "Balanced"}, theme.tokens.success},
        {"175000", "175.000", "+Rp25.000", {"Lebih", "Over"}, theme.tokens.info},
        {"125000", "125.000", "Rp-25.000", {"Kurang", "Short"}, theme.scheme.error},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // With everything selected, the first key replaces the previous amount instead of adding
        // to it.
        cash->lineEdit()->selectAll();
        QTest::keyClicks(cash->lineEdit(), c.typed);
        EXPECT_EQ(cash->text(), c.shown);
        auto *box = find<PosTintedBox>("close-difference");
        EXPECT_EQ(textOf(box, "difference-value"), c.value);
        EXPECT_EQ(textOf(box, "difference-status"), say(c.status[0], c.status[1]));
        // One colour has to reach the box's tone, the text of the value and, as a tint, the
        // background.
        EXPECT_EQ(box->toneColor(), c.color);
        EXPECT_EQ(box->findChild<StyledText *>("difference-value")->style().color, c.color);
        EXPECT_EQ(box->fill(), theme.colors.tintOf(c.color));
        if (c.typed == "175000")
            TillTestShell::saveScreenshot(window.get(), shot("close-shift-dialog"));
    }
    QTest::keyClicks(notes->textEdit(), "Laci dihitung dua kali");
    clickOn(window.get(), "close-submit");
    const std::optional<CloseShiftInput> input = runTask(std::move(task));
    ASSERT_TRUE(input.has_value());
    // The result carries the counted cash as a number, 125000 from the last row of the table, and
    // the notes as typed.
    EXPECT_EQ(*input, (CloseShiftInput{125000, "Laci dihitung dua kali"}));
}

TEST_P(ShiftDialogs, CloseShiftWithNothingEnteredGivesZeroAndNoNotes)
{
    signInWithShift(50000, 0, 0);
    auto task = showCloseShiftDialog(window.get(), *till.container);
    auto *box = find<PosTintedBox>("close-difference");
    // An empty field counts as 0, so the whole expected cash is missing: 0 - (100.000 + 50.000) =
    // -150.000.
    EXPECT_EQ(textOf(box, "difference-value"), "Rp-150.000");
    EXPECT_TRUE(find<AppButton>("close-submit")->isEnabled()) << "no lower bound";
    clickOn(window.get(), "close-submit");
    // A result with zero cash and empty notes is still an answer. It must stay distinct from no
    // result, which means the dialog was closed without submitting.
    EXPECT_EQ(runTask(std::move(task)), (CloseShiftInput{0, ""}));
}

TEST_P(ShiftDialogs, CloseShiftClosedAnyOtherWayGivesNothing)
{
    signInWithShift(0, 0, 0);
    // Four ways out that do not submit. They share one table because the outcome has to be the
    // same for all of them.
    const struct {
        const char *name;
        std::function<void(ShiftDialogs *)> close;
    } ways[] = {
        {"close button", [](ShiftDialogs *t) { clickOn(t->window.get(), "close-dismiss"); }},
        {"cancel", [](ShiftDialogs *t) { clickOn(t->window.get(), "close-cancel"); }},
        {"outside", [](ShiftDialogs *t) { QTest::mouseClick(t->route(), Qt::LeftButton, {}, QPoint(3, 3)); }},
        {"escape", [](ShiftDialogs *) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        auto task = showCloseShiftDialog(window.get(), *till.container);
        // An amount is entered first, so that the check below shows it is discarded and not handed
        // back.
        QTest::keyClicks(find<RupiahField>("close-cash")->lineEdit(), "5000");
        way.close(this);
        EXPECT_FALSE(runTask(std::move(task)).has_value());
        // The dialog's widgets go away only after pending events have run, so the lookup has to
        // wait for that. It also keeps the next round from finding the old dialog.
        TillTestShell::settle();
        EXPECT_EQ(find("close-shift-dialog"), nullptr);
    }
}

TEST_P(ShiftDialogs, CloseShiftFollowsTheSession)
{
    signInWithShift(50000, 0, 0);
    auto task = showCloseShiftDialog(window.get(), *till.container);
    PosSessionController &session = till.get(posSessionProvider);
    // The new cash sales replace the old 50.000 and are not added to them, so the expected cash
    // becomes 100.000 + 80.000 = 180.000 while the dialog stays open.
    session.resumeShift(session.session()->shift->withCashSales(80000));
    TillTestShell::settle();
    EXPECT_EQ(textOf(find("reconcile-expected"), "summary-value"), "Rp180.000");
    session.signOut();
    TillTestShell::settle();
    EXPECT_FALSE(find("close-header")->isVisible()) << "no shift, nothing to show";
    // Signing out hides the content but leaves the route open, so it is dismissed here to let the
    // task finish.
    route()->dismiss();
    EXPECT_FALSE(runTask(std::move(task)).has_value());
}

TEST(ForceCloseSupervisors, ManagersAdminsAndTheShiftsOwnCashierInRosterOrder)
{
    QList<ScheduledCashier> roster;
    for (const Cashier &cashier : {seed::ani, seed::budi, seed::citra, seed::dewi, seed::eko})
        roster.append({cashier, "Pagi", "07:00", "15:00"});
    // Citra and Dewi are offered in every row, Eko in none. Ani and Budi appear only for their own
    // shift. Citra is listed once even when the shift is hers, and an owner who is not on the
    // roster adds nobody.
    const struct {
        const char *owner;
        QString ownerId;
        QList<Cashier> offered;
    } cases[] = {
        {"a cashier's shift", seed::ani.id, {seed::ani, seed::citra, seed::dewi}},
        {"a senior's shift", seed::budi.id, {seed::budi, seed::citra, seed::dewi}},
        {"a manager's shift", seed::citra.id, {seed::citra, seed::dewi}},
        {"someone off the roster", "c-zaki", {seed::citra, seed::dewi}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.owner);
        EXPECT_EQ(forceCloseSupervisors(roster, c.ownerId), c.offered);
    }
}

// Starts each case with Budi's shift left open on the terminal and the force close dialog already
// showing. The pending answer is kept in the fixture, so that a case which stops early can still
// be wound up in TearDown.
class ForceClose : public ShiftDialogs {
protected:
    void SetUp() override
    {
        ShiftDialogs::SetUp();
        // The shift is opened straight in the store, without signing Budi in, as the dialog is
        // about a shift that belongs to someone else.
        budiShift = runTask(till.store->openShift(seed::branch, seed::budi, QString(), 20000, seed::terminal));
        till.clock->advance(1h);
        show();
        ASSERT_NE(find("force-close-dialog"), nullptr);
    }

    // Opens the dialog on Budi's shift. Replacing the task drops the one held before, so a case
    // that opens the dialog again first takes the earlier answer.
    void show()
    {
        const TerminalOpenShift open{budiShift.id, seed::budi.id, "Budi", budiShift.openedAt};
        const Terminal terminal = runTask(till.store->deviceTerminal(seed::terminal));
        task.emplace(showForceCloseDialog(window.get(), *till.container, open, terminal));
        TillTestShell::settle();
    }

    // Names in the order of the list, which is also the order choose counts in.
    QStringList offered() const
    {
        QStringList names;
        for (const Cashier &cashier : supervisor()->options())
            names.append(cashier.name);
        return names;
    }

    // Picks a supervisor through the list as a user would, counting from 0. With the usual roster
    // 0 is Budi, 1 is Citra and 2 is Dewi. Events are run after opening, so the options exist
    // before the click, and again after it, so the choice has taken effect.
    void choose(int option)
    {
        auto *select = find<AppSelectBase>("force-supervisor");
        select->open();
        TillTestShell::settle();
        clickOn(select->sheet(), QStringLiteral("option-%1").arg(option));
        TillTestShell::settle();
    }

    QLineEdit *pin() const { return find<AppField>("force-pin")->lineEdit(); }
    AppSelect<Cashier> *supervisor() const
    {
        // findChild needs a class with its own Qt meta-object, which a class template cannot
        // declare, so the lookup goes through the base. The cast is unchecked and holds only while
        // this select is one of Cashier.
        return static_cast<AppSelect<Cashier> *>(find<AppSelectBase>("force-supervisor"));
    }
    AppButton *confirm() const { return find<AppButton>("force-confirm"); }
    QString pinError() const { return find<AppField>("force-pin")->errorText(); }

    // Runs the dialog's task to its end and clears it, so TearDown does not wait on a task that
    // has already been moved from. Call it once for each opening, after something has closed the
    // dialog or is about to.
    bool answer()
    {
        const bool answered = runTask(std::move(*task));
        task.reset();
        return answered;
    }

    // Ends a dialog that a case left open. It has to be dismissed before its task is run, or the
    // wait would have no answer to end it. The window is checked first because a case may have
    // destroyed it.
    void TearDown() override
    {
        if (task) {
            if (window && route())
                route()->dismiss();
            runTask(std::move(*task));
        }
        ShiftDialogs::TearDown();
    }

    Shift budiShift;
    std::optional<QCoro::Task<bool>> task;
};

TEST_P(ForceClose, ShowsTheShiftAndOffersTheSupervisors)
{
    EXPECT_EQ(textOf(window.get(), "force-title"), say("Tutup Paksa Sesi", "Force close shift"));
    // The clock stands one hour past the opening, so the opening time still reads as today.
    EXPECT_EQ(textOf(window.get(), "force-explanation"),
              say("Sesi Budi di Kasir Depan dibuka Hari ini, 08.00. Hitung kas di laci lalu tutup sesi ini.",
                  "Budi's shift on Kasir Depan was opened Today, 08.00. Count the cash in the drawer, then close this "
                  "shift."));
    EXPECT_LE(route()->panel()->width(), 440);
    auto *cash = find<RupiahField>("force-cash");
    EXPECT_EQ(textOf(cash, "caption"), say("Saldo Kas Aktual", "Actual cash"));
    EXPECT_EQ(cash->text(), "");
    EXPECT_EQ(find<AppField>("force-notes")->label(), say("Catatan (opsional)", "Notes (optional)"));
    AppSelect<Cashier> *select = supervisor();
    EXPECT_EQ(select->label(), say("Masuk sebagai supervisor", "Sign in as supervisor"));
    EXPECT_EQ(select->shownText(), say("Pilih admin/manager lalu masukkan PIN untuk menyetujui.",
                                       "Choose an admin/manager, then enter their PIN to approve."));
    QStringList offered;
    for (const Cashier &cashier : select->options())
        offered.append(cashier.name);
    // Budi is a senior cashier, not a manager or admin, and is offered because the shift is his.
    EXPECT_EQ(offered, (QStringList{"Budi", "Citra", "Dewi"}));
    auto *pinField = find<AppField>("force-pin");
    EXPECT_EQ(pinField->label(), "PIN");
    EXPECT_EQ(pin()->echoMode(), QLineEdit::Password);
    // The PIN belongs to a chosen supervisor, so the field stays closed until there is one.
    EXPECT_FALSE(pin()->isEnabled()) << "no supervisor yet";
    EXPECT_FALSE(confirm()->isEnabled());
    EXPECT_EQ(confirm()->label(), say("Tutup Paksa Sesi", "Force close shift"));
    EXPECT_EQ(find<AppButton>("force-cancel")->label(), say("Batal", "Cancel"));
    TillTestShell::saveScreenshot(window.get(), shot("force-close-dialog"));

    // The role beside each name is read from the buttons in the opened list. The list has a sheet
    // of its own, and dismissing that at the end leaves the dialog to TearDown.
    select->open();
    TillTestShell::settle();
    EXPECT_EQ(select->sheet()->findChild<QAbstractButton *>("option-0")->text(),
              say("Budi · Senior Kasir", "Budi · Senior cashier"));
    EXPECT_EQ(select->sheet()->findChild<QAbstractButton *>("option-1")->text(), "Citra · Manager");
    EXPECT_EQ(select->sheet()->findChild<QAbstractButton *>("option-2")->text(), "Dewi · Admin");
    select->sheet()->dismiss();
}

TEST_P(ForceClose, OnlyAPinOfExactlyFourCharactersAfterTrimmingAllowsTheClose)
{
    choose(1);
    EXPECT_TRUE(pin()->isEnabled());
    struct Case {
        const char *name;
        QString typed;
        bool allowed;
    };
    // The length is judged after trimming: " 3333 " is six characters long but leaves four, so it
    // passes. The forty characters must be refused and not cut down to a valid four. This passing
    // row has to stay last, because the submit below uses the PIN it leaves in the field.
    const Case cases[] = {
        {"three", "333", false},
        {"five", "33333", false},
        {"forty pasted", QString(40, QLatin1Char('3')), false},
        {"four between blanks", " 3333 ", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pin()->clear();
        QApplication::clipboard()->setText(c.typed);
        // Pasting puts the whole text in at once, blanks included.
        QTest::keyClick(pin(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(confirm()->isEnabled(), c.allowed);
        if (!c.allowed) {
            // Return must not get round the disabled button, so the count of PIN checks has to
            // stay at 0.
            QTest::keyClick(pin(), Qt::Key_Return);
            TillTestShell::settle();
            EXPECT_EQ(till.store->count(PosCall::verifyPin), 0);
        }
    }
    QTest::keyClicks(find<RupiahField>("force-cash")->lineEdit(), "20000");
    QTest::keyClicks(find<AppField>("force-notes")->textEdit(), "Lupa ditutup");
    QTest::keyClick(pin(), Qt::Key_Return);
    EXPECT_TRUE(answer());
    // The last two calls are the PIN check followed by the close. The store gets the trimmed
    // "3333", and the close names Citra as the one who approved.
    EXPECT_EQ(till.store->calls().at(till.store->calls().size() - 2).arguments, (QStringList{seed::citra.id, "3333"}));
    EXPECT_EQ(till.store->calls().last().arguments, (QStringList{budiShift.id, "20000", "Lupa ditutup", seed::citra.id}));
    // Confirms in the store that Budi has no open shift left, beyond the dialog having answered
    // true.
    EXPECT_FALSE(runTask(till.store->findOpenShift(seed::budi.id)).has_value());
}

TEST_P(ForceClose, AWrongPinKeepsEveryEntryAndAnotherSupervisorClearsTheText)
{
    choose(1);
    QTest::keyClicks(find<RupiahField>("force-cash")->lineEdit(), "15000");
    QTest::keyClicks(find<AppField>("force-notes")->textEdit(), "Catatan");
    // Four characters long, so the button is enabled and the refusal comes from the PIN check
    // itself.
    QTest::keyClicks(pin(), "1234");
    clickOn(window.get(), "force-confirm");
    TillTestShell::settle();
    EXPECT_EQ(pinError(), say("PIN salah. Silakan coba lagi.", "Wrong PIN. Please try again."));
    EXPECT_TRUE(shows(find("force-pin"), "error"));
    EXPECT_EQ(find<RupiahField>("force-cash")->text(), "15.000");
    EXPECT_EQ(find<AppField>("force-notes")->text(), "Catatan");
    EXPECT_EQ(supervisor()->value(), seed::citra);
    EXPECT_EQ(pin()->text(), "1234");
    EXPECT_TRUE(confirm()->isEnabled()) << "the supervisor may correct the PIN and try again";
    EXPECT_EQ(QApplication::focusWidget(), pin());
    // A failed PIN check stops the sequence, so the close is never asked for.
    EXPECT_EQ(till.store->count(PosCall::forceCloseShift), 0);
    TillTestShell::saveScreenshot(window.get(), shot("force-close-wrong-pin"));

    // Choosing Dewi after Citra's failed attempt removes the error, which was about the earlier
    // supervisor's PIN.
    choose(2);
    EXPECT_EQ(pinError(), "");
    EXPECT_EQ(supervisor()->value(), seed::dewi);
}

TEST_P(ForceClose, ARefusalOrAStoreFailureShowsUnderThePinAndKeepsTheDialogOpen)
{
    // A refusal for lack of rights has its own message, while an unexpected exception gets a
    // general one. The text "disk I/O error" does not reach the user.
    const struct {
        const char *name;
        std::exception_ptr error;
        const char *text[2];
    } cases[] = {
        {"forbidden", std::make_exception_ptr(PosForbidden()),
         {"Hanya admin atau manager yang boleh menutup paksa sesi orang lain.",
          "Only an admin or manager can force close someone else's shift."}},
        {"store failure", std::make_exception_ptr(std::runtime_error("disk I/O error")),
         {"Terjadi kesalahan. Silakan coba lagi.", "Something went wrong. Please try again."}},
    };
    choose(1);
    QTest::keyClicks(pin(), "3333");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the next close fails. The PIN is right, so each attempt gets past the PIN check and
        // fails at the close.
        till.store->failNext(PosCall::forceCloseShift, c.error);
        clickOn(window.get(), "force-confirm");
        TillTestShell::settle();
        EXPECT_EQ(pinError(), say(c.text[0], c.text[1]));
        ASSERT_NE(find("force-close-dialog"), nullptr);
        EXPECT_TRUE(find("force-close-dialog")->isVisible());
        EXPECT_TRUE(confirm()->isEnabled());
    }
    // Nothing is typed again: the supervisor and PIN entered before the loop are still in place,
    // and with no failure queued the close succeeds.
    clickOn(window.get(), "force-confirm");
    EXPECT_TRUE(answer()) << "the third try goes through";
}

TEST_P(ForceClose, WhileClosingItIsBusyAndOnlyCancelGivesFalse)
{
    choose(1);
    QTest::keyClicks(pin(), "3333");
    // Holding the PIN check freezes the dialog in the middle of its work, so the busy state can be
    // looked at.
    till.store->hold(PosCall::verifyPin);
    clickOn(window.get(), "force-confirm");
    TillTestShell::settle();
    EXPECT_TRUE(confirm()->loading());
    EXPECT_FALSE(find<AppButton>("force-cancel")->isEnabled());
    EXPECT_FALSE(pin()->isEnabled());
    EXPECT_FALSE(find<RupiahField>("force-cash")->lineEdit()->isEnabled());
    // The failure is set before the held call is released, so that call ends as a wrong PIN. The
    // dialog then stays open and its controls come back.
    till.store->failNext(PosCall::verifyPin, InvalidPin());
    till.store->release(PosCall::verifyPin);
    TillTestShell::settle();
    EXPECT_TRUE(find<AppButton>("force-cancel")->isEnabled());

    // A click outside and Escape leave it open.
    QTest::mouseClick(route(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::keyClick(pin(), Qt::Key_Escape);
    TillTestShell::settle();
    ASSERT_NE(route(), nullptr);
    EXPECT_TRUE(route()->isVisible());
    clickOn(window.get(), "force-cancel");
    EXPECT_FALSE(answer());
    // The wrong PIN and the cancel leave the store as it was: no close was asked for and Budi's
    // shift is still open.
    EXPECT_EQ(till.store->count(PosCall::forceCloseShift), 0);
    EXPECT_TRUE(runTask(till.store->findOpenShift(seed::budi.id)).has_value());
}

TEST_P(ForceClose, AnAnswerAfterTheWindowHasGoneIsDropped)
{
    choose(1);
    QTest::keyClicks(pin(), "3333");
    till.store->hold(PosCall::forceCloseShift);
    clickOn(window.get(), "force-confirm");
    TillTestShell::settle();
    // The window and the dialog in it are destroyed while the close is still waiting in the store.
    // When the reply arrives, the task has to finish without touching them, and it gives false
    // although the close was let through.
    window.reset();
    till.store->release(PosCall::forceCloseShift);
    EXPECT_FALSE(answer());
}

TEST_P(ForceClose, EachOpeningOffersTheSupervisorsTheStoreHoldsThen)
{
    EXPECT_EQ(offered(), (QStringList{"Budi", "Citra", "Dewi"}));
    // Citra is switched off and then on again between openings. The second row shows that she
    // returns to her old place, between Budi and Dewi.
    const struct {
        bool citraActive;
        QStringList offered;
    } openings[] = {
        {false, {"Budi", "Dewi"}},
        {true, {"Budi", "Citra", "Dewi"}},
    };
    for (const auto &opening : openings) {
        SCOPED_TRACE(opening.citraActive ? "Citra active again" : "Citra inactive");
        // The order matters: the open dialog is cancelled and its answer taken, then the store
        // changes, then a new dialog opens and reads the roster afresh.
        clickOn(window.get(), "force-cancel");
        EXPECT_FALSE(answer());
        TillTestShell::settle();
        till.store->setCashierActive(seed::citra.id, opening.citraActive);
        show();
        // Exactly one dialog may be left. Lookups by name would otherwise be able to find the
        // previous one and read its old list.
        ASSERT_EQ(window->findChildren<QWidget *>("force-close-dialog").size(), 1);
        // The options may arrive some time after the dialog does, so this waits for them and
        // prints the names it last saw if they never match.
        ASSERT_TRUE(spinUntil([&] { return offered() == opening.offered; })) << offered().join(", ").toStdString();
    }
}

TEST_P(ShiftDialogs, ExitWithAnOpenShiftOffersToCloseItFirst)
{
    // Cancel gives an empty result, not a third choice, so a caller can tell staying from both
    // ways of leaving.
    const struct {
        const char *button;
        std::optional<ExitChoice> choice;
    } presses[] = {
        {"exit-close-and-exit", ExitChoice::closeAndExit},
        {"exit-only", ExitChoice::exitOnly},
        {"exit-cancel", std::nullopt},
    };
    for (const auto &press : presses) {
        SCOPED_TRACE(press.button);
        auto task = showExitDialog(window.get(), true);
        EXPECT_LE(route()->panel()->width(), 400);
        EXPECT_EQ(textOf(window.get(), "exit-title"), say("Keluar dari Kasir?", "Exit the till?"));
        EXPECT_EQ(textOf(window.get(), "exit-message"),
                  say("Anda masih memiliki sesi aktif. Pilih \"Keluar Saja\" untuk membiarkan sesi tetap terbuka, atau "
                      "\"Tutup Sesi & Keluar\" untuk mengakhiri shift.",
                      "You still have an active shift. Choose \"Just exit\" to leave the shift open, or \"Close shift & "
                      "exit\" to end it."));
        auto *closeAndExit = find<AppButton>("exit-close-and-exit");
        EXPECT_EQ(closeAndExit->label(), say("Tutup Sesi & Keluar", "Close shift & exit"));
        EXPECT_EQ(closeAndExit->variant(), AppButtonVariant::primary);
        // Qt reads a single ampersand in a button's text as marking a shortcut key. An empty
        // shortcut shows that the one in "Tutup Sesi & Keluar" is treated as plain text.
        EXPECT_TRUE(closeAndExit->shortcut().isEmpty());
        EXPECT_EQ(find<AppButton>("exit-only")->label(),
                  say("Keluar Saja (Sesi Tetap Terbuka)", "Just exit (shift stays open)"));
        EXPECT_EQ(find<AppButton>("exit-only")->variant(), AppButtonVariant::secondary);
        EXPECT_EQ(find<AppButton>("exit-cancel")->label(), say("Batal", "Cancel"));
        EXPECT_EQ(find<AppButton>("exit-cancel")->variant(), AppButtonVariant::ghost);
        if (press.choice == ExitChoice::closeAndExit)
            TillTestShell::saveScreenshot(window.get(), shot("exit-dialog-open-shift"));
        clickOn(window.get(), press.button);
        EXPECT_EQ(runTask(std::move(task)), press.choice);
        // Lets the closed dialog go before the next round looks up buttons with the same names.
        TillTestShell::settle();
    }
}

TEST_P(ShiftDialogs, ExitWithoutAShiftOffersOnlyToLeave)
{
    auto task = showExitDialog(window.get(), false);
    EXPECT_EQ(textOf(window.get(), "exit-message"), say("Yakin ingin keluar?", "Are you sure you want to exit?"));
    // With no shift to close, that button is not created at all, and the remaining one has the
    // shorter label.
    EXPECT_EQ(find("exit-close-and-exit"), nullptr);
    EXPECT_EQ(find<AppButton>("exit-only")->label(), say("Keluar", "Exit"));
    EXPECT_EQ(find<AppButton>("exit-cancel")->label(), say("Batal", "Cancel"));
    TillTestShell::saveScreenshot(window.get(), shot("exit-dialog"));
    clickOn(window.get(), "exit-only");
    EXPECT_EQ(runTask(std::move(task)), ExitChoice::exitOnly);
    TillTestShell::settle();

    // Unlike the force close dialog, this one closes on a click outside, and that counts as
    // staying.
    auto dismissed = showExitDialog(window.get(), false);
    QTest::mouseClick(route(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(runTask(std::move(dismissed)).has_value());
}

KUVRA_BOTH_LANGUAGES(ShiftDialogs);
// ForceClose inherits from ShiftDialogs but is a suite of its own for GoogleTest, so its cases
// need their own instantiation to run.
KUVRA_BOTH_LANGUAGES(ForceClose);

} // namespace
} // namespace kuvra::testing
