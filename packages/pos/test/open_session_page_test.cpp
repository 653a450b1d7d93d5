/*
 * Drives the open-shift screen of the till as a cashier would and checks its texts, colours and
 * store calls in both languages. A typical test first leaves shifts in the fake store, then signs
 * in, then builds the shell, because the page looks up the cashier's open shift as it appears and
 * picks its mode from the answer. Presses start asynchronous work, so the tests let the shell
 * settle before reading the page again. Holding or failing a store call exposes the states between
 * a press and its answer.
 */
#include "support/screen_test_support.h"

#include "pos_fakes/pos_repository_contract.h"
#include "pos_fakes/till_test_shell.h"
#include "support/run_task.h"

#include "pos/application/pos_session_controller.h"
#include "pos/domain/pos_failure.h"
#include "pos/presentation/pages/open_session_page.h"
#include "pos/presentation/widgets/pos_callout.h"
#include "pos/presentation/widgets/pos_gate_header.h"
#include "pos/presentation/widgets/pos_info_tile.h"
#include "pos/presentation/widgets/rupiah_field.h"

#include "theme/material/brand.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_select.h"
#include "ui/molecules/app_toast.h"
#include "ui/organisms/app_empty_state.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <stdexcept>

namespace kuvra::testing {
namespace {

using namespace std::chrono_literals;

// A shift opened straight in the store, as an earlier visit or another till left it.
Shift openInStore(FakeTill &till, const Cashier &cashier, Money cash, const QString &branch = seed::branch,
                  const QString &terminal = seed::terminal)
{
    // The empty string is the notes argument. Going to the store directly leaves the signed-in
    // session and the page untouched.
    return runTask(till.store->openShift(branch, cashier, QString(), cash, terminal));
}

// The arguments of the last call of an operation.
QStringList lastOf(const FakeTill &till, PosCall call)
{
    const QList<PosCallRecord> &calls = till.store->calls();
    // Searches from the newest call back, since other operations may have been logged after the
    // one wanted. Without a match the marker text makes the comparison fail readably instead of
    // reading past the list.
    for (qsizetype i = calls.size() - 1; i >= 0; --i) {
        if (calls.at(i).call == call)
            return calls.at(i).arguments;
    }
    return {QStringLiteral("(no call)")};
}

// Each test gets its own till, with its own store and clock, and runs once per language. say()
// takes the Indonesian text first and the English one second.
class OpenSession : public InBothLanguages {
protected:
    PosSessionController &session() { return till.get(posSessionProvider); }

    // Runs the login to its end, so a page built afterwards already finds the cashier signed in.
    void signIn(const Cashier &cashier, const QString &pin) { runTask(session().loginWithPin(cashier.id, {}, pin)); }

    // The member hides the free function of the same name, which is why the call below is
    // qualified. Cases that build their own till use the free function.
    Shift openInStore(const Cashier &cashier, Money cash, const QString &branch = seed::branch,
                      const QString &terminal = seed::terminal)
    {
        return testing::openInStore(till, cashier, cash, branch, terminal);
    }

    // One cash sale of a Roti Bakar (Rp13.320 with tax) in shift.
    void sellInStore(const Shift &shift, const QString &id)
    {
        // The price of 12000 plus 1320 tax gives 13320. As a cash sale it also raises the cash
        // expected in the drawer.
        runTask(till.store->createSale(contract::saleDraft(shift, id, {contract::saleLine(seed::roti, std::nullopt, 12000, 1)})));
    }

    // The set-up goes through the same store and is counted too, so compare the number before and
    // after a step rather than with 0.
    int writes() const
    {
        return till.store->count(PosCall::openShift) + till.store->count(PosCall::closeShift) +
               till.store->count(PosCall::forceCloseShift);
    }

    // Null when the router shows another page, so check the path first if the press may have left
    // this screen.
    OpenSessionPage *page(const TillTestShell &shell) const
    {
        return qobject_cast<OpenSessionPage *>(shell.router().page());
    }

    // Clears the field first, because the closing form arrives filled with the expected cash. With
    // no digits given, the field stays empty.
    static void typeAmount(RupiahField *field, const QString &digits)
    {
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(field->lineEdit(), digits);
    }

    // Unlike typeAmount, this adds to whatever the notes already hold.
    static void typeNotes(AppField *field, const QString &text)
    {
        QTest::keyClicks(field->textEdit(), text);
    }

    // The header is absent while the load error is shown; look for it with find() there, as this
    // dereferences it.
    QString headerTitle(const TillTestShell &shell) const
    {
        return shell.find<PosGateHeader>("session-header")->title();
    }

    QColor accentOf(const TillTestShell &shell) const { return shell.find<PosGateHeader>("session-header")->accent(); }

    // Expected colours are read from the theme, so a changed palette does not break the tests, but
    // a wrong role does.
    const AppTheme theme = BrandThemeMaterialX::light();
    FakeTill till;
};

TEST_P(OpenSession, WithoutAnOpenShiftItOpensOneWithTheCashAndNotesAsTyped)
{
    // typed is what goes into the cash field, and stored is the amount as the store's call log
    // writes it.
    struct Case {
        const char *name;
        QString typed;
        QString notes;
        QString stored;
    };
    const Case cases[] = {
        {"an empty cash field opens with 0", "", "", "0"},
        {"typed cash and notes", "150000", "Laci baru", "150000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A till per case: the first case leaves Ani with an open shift, and on the same till the
        // second would start in resume mode.
        FakeTill fresh;
        runTask(fresh.get(posSessionProvider).loginWithPin(seed::ani.id, {}, "1111"));
        TillTestShell shell(fresh);
        ASSERT_EQ(shell.path(), "/pos/session");
        // The mode is asserted before the widgets are looked up, since the other modes do not have
        // the same fields and buttons.
        ASSERT_EQ(qobject_cast<OpenSessionPage *>(shell.router().page())->mode(), OpenSessionMode::newShift);
        EXPECT_EQ(shell.find<PosGateHeader>("session-header")->title(), say("Buka Shift", "Open shift"));
        EXPECT_EQ(shell.find<PosGateHeader>("session-header")->subtitle(),
                  say("Mulai shift baru di perangkat ini", "Start a new shift on this device"));
        EXPECT_EQ(shell.find<PosGateHeader>("session-header")->accent(), theme.tokens.success);

        auto *tillTile = shell.find("identity-till");
        EXPECT_EQ(textOf(tillTile, "tile-label"), say("Perangkat", "Till"));
        EXPECT_EQ(textOf(tillTile, "tile-value"), "Kasir Depan");
        EXPECT_EQ(textOf(tillTile, "tile-detail"), "TRM-482 • Cabang Utama");
        auto *cashier = shell.find("identity-cashier");
        EXPECT_EQ(textOf(cashier, "tile-label"), say("Kasir", "Cashier"));
        EXPECT_EQ(textOf(cashier, "tile-value"), "Ani");
        EXPECT_EQ(textOf(cashier, "tile-detail"), say("Kasir", "Cashier"));

        auto *cash = shell.find<RupiahField>("session-opening-cash");
        EXPECT_EQ(textOf(cash, "caption"), say("Saldo Awal *", "Opening cash *"));
        EXPECT_EQ(textOf(cash, "note"), say("Masukkan jumlah kas awal di laci", "Enter the starting cash in the drawer"));
        EXPECT_EQ(cash->text(), "");
        auto *notes = shell.find<AppField>("session-notes");
        EXPECT_EQ(notes->label(), say("Catatan (opsional)", "Notes (optional)"));
        EXPECT_EQ(notes->textEdit()->placeholderText(), say("Catatan untuk shift ini…", "Notes for this shift…"));
        auto *open = shell.find<AppButton>("session-open");
        EXPECT_EQ(open->label(), say("Buka Shift", "Open shift"));
        // Opening is allowed before anything is typed; an empty cash field counts as 0.
        EXPECT_TRUE(open->isEnabled());
        EXPECT_FALSE(shows(shell.router().page(), "session-notice"));
        // The picture is taken while the form is still untouched, which the first case alone
        // needs.
        if (c.typed.isEmpty())
            shell.screenshot(shot("session-new-shift"));

        QTest::keyClicks(cash->lineEdit(), c.typed);
        typeNotes(notes, c.notes);
        // The field shows grouped digits while the store receives the plain number: "150.000" on
        // screen, 150000 in the call.
        EXPECT_EQ(cash->text(), c.typed.isEmpty() ? "" : "150.000");
        clickOn(shell.router().page(), "session-open");
        shell.settle();
        EXPECT_EQ(fresh.store->count(PosCall::openShift), 1);
        // The log keeps the order branch, cashier, notes, cash, terminal.
        EXPECT_EQ(lastOf(fresh, PosCall::openShift),
                  (QStringList{seed::branch, seed::ani.id, c.notes, c.stored, seed::terminal}));
        EXPECT_EQ(shell.path(), "/pos");
    }
}

TEST_P(OpenSession, WhileOpeningTheFormIsBusyAndASecondPressDoesNothing)
{
    signIn(seed::ani, "1111");
    TillTestShell shell(till);
    // Held only after the page is up, so the form appears as usual and the call started by the
    // press stays unanswered.
    till.store->hold(PosCall::openShift);
    clickOn(shell.router().page(), "session-open");
    shell.settle();
    auto *open = shell.find<AppButton>("session-open");
    EXPECT_TRUE(open->loading());
    EXPECT_FALSE(shell.find<RupiahField>("session-opening-cash")->lineEdit()->isEnabled());
    EXPECT_FALSE(shell.find<AppField>("session-notes")->editor()->isEnabled());
    // The second press comes while the first call is still held. A second openShift would raise
    // the count below to 2, as calls are counted when made and not when answered.
    QTest::mouseClick(open, Qt::LeftButton);
    shell.settle();
    EXPECT_EQ(till.store->count(PosCall::openShift), 1);
    // The answer to the first press finishes the opening; no further press is needed to reach the
    // till.
    till.store->release(PosCall::openShift);
    shell.settle();
    EXPECT_EQ(shell.path(), "/pos");
}

TEST_P(OpenSession, AFullTerminalShowsItsTextAndLeavesTheFormFilledAndUsable)
{
    // Budi's one open shift is enough to fill this terminal, so Ani's attempt is refused by the
    // store and not by the form.
    openInStore(seed::budi, 20000);
    signIn(seed::ani, "1111");
    TillTestShell shell(till);
    auto *cash = shell.find<RupiahField>("session-opening-cash");
    QTest::keyClicks(cash->lineEdit(), "50000");
    clickOn(shell.router().page(), "session-open");
    shell.settle();
    ASSERT_TRUE(shows(shell.router().page(), "session-error"));
    auto *error = shell.find<PosCallout>("session-error");
    EXPECT_EQ(error->tone(), StatusTone::danger);
    EXPECT_EQ(textOf(error, "callout-title"),
              say("Perangkat ini sudah mencapai batas sesi. Tutup sesi yang masih terbuka dulu.",
                  "This device has reached its shift limit. Close the shifts still open first."));
    // The cashier can close the other shift and press again without typing the amount once more.
    EXPECT_EQ(cash->text(), "50.000");
    EXPECT_TRUE(cash->lineEdit()->isEnabled());
    EXPECT_TRUE(shell.find<AppButton>("session-open")->isEnabled());
    EXPECT_FALSE(shell.find<AppButton>("session-open")->loading());
    EXPECT_EQ(shell.path(), "/pos/session");
    shell.screenshot(shot("session-terminal-full"));

    // The next attempt clears the text as it starts.
    till.store->hold(PosCall::openShift);
    // The held call keeps the second attempt under way. Answered at once, it would meet the limit
    // again and bring the text back before it could be seen missing.
    clickOn(shell.router().page(), "session-open");
    shell.settle();
    EXPECT_FALSE(shows(shell.router().page(), "session-error"));
    till.store->release(PosCall::openShift);
}

TEST_P(OpenSession, TheOwnShiftAtThisBranchResumesWithoutAWrite)
{
    // Opened before the clock moves on by two hours. The summary must therefore show the opening
    // time of 08.00 and not the time of the visit.
    const Shift open = openInStore(seed::ani, 50000);
    sellInStore(open, "0190a1b2-0000-7000-8000-000000000001");
    till.clock->advance(2h);
    signIn(seed::ani, "1111");
    TillTestShell shell(till);
    // An open shift of the same cashier at the same branch is what selects this mode.
    ASSERT_EQ(page(shell)->mode(), OpenSessionMode::resume);
    EXPECT_EQ(headerTitle(shell), say("Lanjutkan Shift", "Resume shift"));
    EXPECT_EQ(shell.find<PosGateHeader>("session-header")->subtitle(),
              say("Lanjutkan shift sebelumnya di perangkat ini", "Continue the previous shift on this device"));
    EXPECT_EQ(accentOf(shell), theme.tokens.warning);
    EXPECT_EQ(textOf(shell.router().page(), "session-previous"), say("Shift Sebelumnya", "Previous shift"));

    QWidget *summary = shell.find("shift-summary");
    EXPECT_EQ(summary->findChild<QWidget *>("summary-branch"), nullptr) << "only another branch's shift names it";
    EXPECT_EQ(summary->findChild<QWidget *>("summary-cashier"), nullptr);
    // Each pair holds the Indonesian text and then the English one. The transaction count differs
    // in form as well as language: "1 transaksi" against a bare "1".
    const struct {
        const char *row;
        const char *label[2];
        const char *value[2];
    } rows[] = {
        {"summary-started", {"Dimulai", "Started"}, {"Hari ini, 08.00", "Today, 08.00"}},
        {"summary-opening", {"Saldo Awal", "Opening cash"}, {"Rp50.000", "Rp50.000"}},
        {"summary-transactions", {"Transaksi", "Transactions"}, {"1 transaksi", "1"}},
        {"summary-sales", {"Total Penjualan", "Total sales"}, {"Rp13.320", "Rp13.320"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.row);
        QWidget *line = summary->findChild<QWidget *>(row.row);
        // Asserted, because the lines below read the texts of this row through the pointer.
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(textOf(line, "summary-label"), say(row.label[0], row.label[1]));
        EXPECT_EQ(textOf(line, "summary-value"), say(row.value[0], row.value[1]));
    }
    auto *callout = shell.find<PosCallout>("session-still-open");
    EXPECT_EQ(callout->tone(), StatusTone::warning);
    EXPECT_EQ(textOf(callout, "callout-title"),
              say("Anda memiliki shift yang masih terbuka", "You have a shift that's still open"));
    EXPECT_EQ(textOf(callout, "callout-message"), say("Lanjutkan shift atau tutup untuk memulai shift baru.",
                                                      "Resume the shift, or close it to start a new one."));
    EXPECT_EQ(shell.find<AppButton>("session-resume")->label(), say("Lanjutkan Shift", "Resume shift"));
    EXPECT_EQ(shell.find<AppButton>("session-new-shift")->label(), say("Shift Baru", "New shift"));
    shell.screenshot(shot("session-resume"));

    // Already 1 here, from the shift opened in the set-up.
    const int before = writes();
    clickOn(shell.router().page(), "session-resume");
    shell.settle();
    EXPECT_EQ(shell.path(), "/pos");
    EXPECT_EQ(writes(), before);
    // The session carries the id of the stored shift, so sales made from now on belong to the old
    // shift and not to a new one.
    EXPECT_EQ(session().session()->shiftId(), open.id);
}

TEST_P(OpenSession, NewShiftClosesTheOldOneFirstAndBackReturnsToResuming)
{
    // The opening cash of 50000 and the cash sale of 13320 give the 63320 expected further down.
    const Shift open = openInStore(seed::ani, 50000);
    sellInStore(open, "0190a1b2-0000-7000-8000-000000000002");
    signIn(seed::ani, "1111");
    TillTestShell shell(till);
    clickOn(shell.router().page(), "session-new-shift");
    shell.settle();
    // The press only changes the mode; the old shift stays open until the closing form is sent.
    ASSERT_EQ(page(shell)->mode(), OpenSessionMode::closeAndNew);
    EXPECT_EQ(headerTitle(shell), say("Tutup & Buka Shift Baru", "Close & open a new shift"));
    EXPECT_EQ(shell.find<PosGateHeader>("session-header")->subtitle(),
              say("Tutup shift lama dan mulai shift baru", "Close the old shift and start a new one"));
    EXPECT_EQ(accentOf(shell), theme.tokens.info);
    auto *callout = shell.find<PosCallout>("session-close-callout");
    EXPECT_EQ(callout->tone(), StatusTone::info);
    EXPECT_EQ(textOf(callout, "callout-title"), say("Tutup shift sebelumnya", "Close the previous shift"));
    EXPECT_EQ(textOf(callout, "callout-message"),
              say("Masukkan saldo kas untuk menutup shift, lalu lanjutkan membuat shift baru.",
                  "Enter the cash balance to close the shift, then carry on to open a new one."));
    // The summary belongs to the resume mode and must be gone, not merely hidden.
    EXPECT_EQ(shell.find("shift-summary"), nullptr);
    QWidget *expected = shell.find("session-expected");
    EXPECT_EQ(textOf(expected, "summary-label"), say("Saldo Kas Diharapkan", "Expected cash"));
    EXPECT_EQ(textOf(expected, "summary-value"), "Rp63.320");
    auto *cash = shell.find<RupiahField>("session-actual-cash");
    EXPECT_EQ(textOf(cash, "caption"), say("Saldo Kas Aktual *", "Actual cash *"));
    EXPECT_EQ(cash->text(), "63.320") << "filled with the expected cash";
    // The prefilled amount equals the expected one, so there is no difference to show.
    EXPECT_FALSE(shows(shell.router().page(), "session-difference"));
    EXPECT_EQ(shell.find<AppField>("session-close-notes")->textEdit()->placeholderText(),
              say("Catatan penutupan shift…", "Notes on closing the shift…"));
    EXPECT_EQ(shell.find<AppButton>("session-back")->label(), say("Kembali", "Back"));
    auto *close = shell.find<AppButton>("session-close");
    EXPECT_EQ(close->label(), say("Tutup & Lanjutkan", "Close & continue"));
    EXPECT_TRUE(close->shortcut().isEmpty()) << "the \"&\" is no shortcut mark";
    shell.screenshot(shot("session-close-and-new"));

    // Going back and forward again must not close anything: closeShift is still counted just once
    // after the real press.
    clickOn(shell.router().page(), "session-back");
    shell.settle();
    EXPECT_EQ(page(shell)->mode(), OpenSessionMode::resume);
    clickOn(shell.router().page(), "session-new-shift");
    shell.settle();

    // Notes of blanks only count as none: the default note goes in the screen's language.
    typeNotes(shell.find<AppField>("session-close-notes"), "   ");
    clickOn(shell.router().page(), "session-close");
    shell.settle();
    ASSERT_EQ(till.store->count(PosCall::closeShift), 1);
    // The amount goes in as the prefilled 63320, and the three blanks are replaced by the default
    // note rather than stored.
    EXPECT_EQ(lastOf(till, PosCall::closeShift),
              (QStringList{open.id, "63320", say("Ditutup untuk memulai shift baru", "Closed to start a new shift")}));
    // Closing leads to the opening form and does not open the new shift by itself; that takes a
    // press of its own.
    ASSERT_EQ(page(shell)->mode(), OpenSessionMode::newShift);
    EXPECT_EQ(headerTitle(shell), say("Buka Shift", "Open shift"));
    EXPECT_EQ(till.store->count(PosCall::findOpenShift), 1) << "the lookup does not run again";

    clickOn(shell.router().page(), "session-open");
    shell.settle();
    EXPECT_EQ(shell.path(), "/pos");
    // A different id shows that a new shift was opened and the closed one was not taken up again.
    EXPECT_NE(session().session()->shiftId(), open.id);
}

// The counted cash against Rp63.320 expected; a count of 0 closes too.
TEST_P(OpenSession, TheDifferenceLineAndClosingAtZero)
{
    // Again 50000 + 13320 = 63320 expected, the figure that the cases below are measured against.
    const Shift open = openInStore(seed::ani, 50000);
    sellInStore(open, "0190a1b2-0000-7000-8000-000000000003");
    signIn(seed::ani, "1111");
    TillTestShell shell(till);
    clickOn(shell.router().page(), "session-new-shift");
    shell.settle();
    struct Case {
        QString typed;
        QString line; // empty: no line
        QColor color;
    };
    const QString label = say("Selisih: ", "Difference: ");
    // The line shows counted minus expected: 13320 - 63320 = -50000 in the error colour and 88320
    // - 63320 = +25000 with a plus sign in the success colour. An empty field counts as 0 and
    // gives -63320. Equal amounts show no line.
    const Case cases[] = {
        {"63320", "", {}},
        {"13320", label + "Rp-50.000", theme.scheme.error},
        {"88320", label + "+Rp25.000", theme.tokens.success},
        {"", label + "Rp-63.320", theme.scheme.error},
    };
    auto *cash = shell.find<RupiahField>("session-actual-cash");
    // The cases share one form, so each also checks that the line follows a change. The order
    // matters at the end: the last case leaves the field empty, and the close after the loop
    // relies on that.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeAmount(cash, c.typed);
        // Checked before the line is looked up, because the matching case has no line to read.
        EXPECT_EQ(shows(shell.router().page(), "session-difference"), !c.line.isEmpty());
        if (c.line.isEmpty())
            continue;
        auto *line = shell.find<StyledText>("session-difference");
        EXPECT_EQ(line->text(), c.line);
        EXPECT_EQ(line->style().color, c.color);
        if (c.typed == "88320")
            shell.screenshot(shot("session-close-difference"));
    }
    auto *close = shell.find<AppButton>("session-close");
    EXPECT_TRUE(close->isEnabled()) << "an empty drawer is a count too";
    clickOn(shell.router().page(), "session-close");
    shell.settle();
    // The third argument, the default note, depends on the language and is left out here.
    EXPECT_EQ(lastOf(till, PosCall::closeShift).mid(0, 2), (QStringList{open.id, "0"}));
    EXPECT_EQ(page(shell)->mode(), OpenSessionMode::newShift);
}

TEST_P(OpenSession, AShiftOpenedWithNothingAndNoCashSalesClosesAtZero)
{
    // With no opening cash and no sale the expected cash is 0, the one case where an empty field
    // is also the right count.
    const Shift open = openInStore(seed::ani, 0);
    signIn(seed::ani, "1111");
    TillTestShell shell(till);
    clickOn(shell.router().page(), "session-new-shift");
    shell.settle();
    EXPECT_EQ(shell.find<RupiahField>("session-actual-cash")->text(), "") << "an expected 0 shows nothing";
    // The empty field counts as 0 against an expected 0, so no difference appears even though
    // nothing was typed.
    EXPECT_FALSE(shows(shell.router().page(), "session-difference"));
    auto *close = shell.find<AppButton>("session-close");
    ASSERT_TRUE(close->isEnabled());
    clickOn(shell.router().page(), "session-close");
    shell.settle();
    // The empty field reaches the store as the amount 0.
    EXPECT_EQ(lastOf(till, PosCall::closeShift).mid(0, 2), (QStringList{open.id, "0"}));
    EXPECT_EQ(page(shell)->mode(), OpenSessionMode::newShift);
}

TEST_P(OpenSession, AFailedCloseKeepsTheFormFilledAndUsable)
{
    openInStore(seed::ani, 50000);
    signIn(seed::ani, "1111");
    TillTestShell shell(till);
    clickOn(shell.router().page(), "session-new-shift");
    shell.settle();
    // Both fields get values that differ from the prefilled ones, so a form rebuilt after the
    // failure would show up as 50.000 and empty notes.
    typeAmount(shell.find<RupiahField>("session-actual-cash"), "40000");
    typeNotes(shell.find<AppField>("session-close-notes"), "Uang kurang");
    // Fails one call only, which lets the second press below succeed without changing the store
    // again.
    till.store->failNext(PosCall::closeShift, std::runtime_error("disk full"));
    clickOn(shell.router().page(), "session-close");
    shell.settle();
    EXPECT_EQ(page(shell)->mode(), OpenSessionMode::closeAndNew);
    // The screen gives the general text; the words of the exception do not reach the cashier.
    EXPECT_EQ(textOf(shell.find("session-close-error"), "callout-title"),
              say("Terjadi kesalahan. Silakan coba lagi.", "Something went wrong. Please try again."));
    EXPECT_EQ(shell.find<RupiahField>("session-actual-cash")->text(), "40.000");
    EXPECT_EQ(shell.find<AppField>("session-close-notes")->text(), "Uang kurang");
    EXPECT_TRUE(shell.find<AppButton>("session-back")->isEnabled());
    clickOn(shell.router().page(), "session-close");
    shell.settle();
    // The retry sends what was typed before the failure. The shift id in front is skipped.
    EXPECT_EQ(lastOf(till, PosCall::closeShift).mid(1), (QStringList{"40000", "Uang kurang"}));
    EXPECT_EQ(page(shell)->mode(), OpenSessionMode::newShift);
}

TEST_P(OpenSession, AShiftAtAnotherBranchMustBeClosedFirst)
{
    // The same cashier, but both the branch and the terminal are the other ones, so this till has
    // no shift of its own open.
    const Shift elsewhere = openInStore(seed::ani, 30000, seed::otherBranch, seed::otherBranchTerminal);
    signIn(seed::ani, "1111");
    TillTestShell shell(till);
    // Reached straight from the lookup, without a press: resuming is not offered for a shift at
    // another branch.
    ASSERT_EQ(page(shell)->mode(), OpenSessionMode::closeOtherBranch);
    EXPECT_EQ(headerTitle(shell), say("Shift Terbuka di Cabang Lain", "Shift open at another branch"));
    EXPECT_EQ(shell.find<PosGateHeader>("session-header")->subtitle(),
              say("Tutup shift cabang lain untuk melanjutkan", "Close the other branch's shift to continue"));
    EXPECT_EQ(accentOf(shell), theme.scheme.error);
    auto *callout = shell.find<PosCallout>("session-close-callout");
    EXPECT_EQ(callout->tone(), StatusTone::danger);
    EXPECT_EQ(textOf(callout, "callout-title"),
              say("Anda memiliki shift terbuka di cabang lain", "You have a shift open at another branch"));
    EXPECT_EQ(textOf(callout, "callout-message"),
              say("Tutup shift di cabang Cabang Dua terlebih dahulu untuk membuka shift di cabang ini.",
                  "Close your shift at the Cabang Dua branch first to open a shift at this branch."));
    QWidget *summary = shell.find("shift-summary");
    // This mode names the branch and the cashier in the summary, two rows that the resume mode
    // leaves out.
    EXPECT_EQ(textOf(summary->findChild<QWidget *>("summary-branch"), "summary-label"), say("Cabang", "Branch"));
    EXPECT_EQ(textOf(summary->findChild<QWidget *>("summary-branch"), "summary-value"), "Cabang Dua");
    EXPECT_EQ(textOf(summary->findChild<QWidget *>("summary-cashier"), "summary-value"), "Ani");
    EXPECT_EQ(textOf(summary->findChild<QWidget *>("summary-opening"), "summary-value"), "Rp30.000");
    // There is no resume form to go back to, so closing is the one way on.
    EXPECT_EQ(shell.find("session-back"), nullptr);
    EXPECT_EQ(shell.find<AppButton>("session-close")->label(), say("Tutup Shift", "Close shift"));
    // Nothing was sold in that shift, so the expected cash is the opening amount of 30000.
    EXPECT_EQ(shell.find<RupiahField>("session-actual-cash")->text(), "30.000");
    shell.screenshot(shot("session-other-branch"));

    clickOn(shell.router().page(), "session-close");
    shell.settle();
    // The id is that of the shift at the other branch, so the close reaches beyond the branch the
    // cashier is signed in at.
    EXPECT_EQ(lastOf(till, PosCall::closeShift).mid(0, 2), (QStringList{elsewhere.id, "30000"}));
    ASSERT_EQ(page(shell)->mode(), OpenSessionMode::newShift) << "although the lookup still holds the old shift";
    clickOn(shell.router().page(), "session-open");
    shell.settle();
    EXPECT_EQ(shell.path(), "/pos");
}

TEST_P(OpenSession, OtherCashiersShiftsLeftOpenOnThisTillAreNoticed)
{
    // arrange prepares a fresh till before the login. tone is the colour expected for the notice,
    // or empty where none may appear.
    struct Case {
        const char *name;
        std::function<void(FakeTill &)> arrange;
        std::optional<StatusTone> tone; // none: no notice
    };
    // One hour after opening the notice is a warning; at 12 hours and 1 minute it is a danger. The
    // cashier's own shift is left to the resume form. If the terminals cannot be read, the notice
    // stays away and the page still works.
    const Case cases[] = {
        {"recent",
         [](FakeTill &t) {
             testing::openInStore(t, seed::budi, 20000);
             t.clock->advance(1h);
         },
         StatusTone::warning},
        {"stale",
         [](FakeTill &t) {
             testing::openInStore(t, seed::budi, 20000);
             t.clock->advance(12h + 1min);
         },
         StatusTone::danger},
        {"own shift", [](FakeTill &t) { testing::openInStore(t, seed::ani, 20000); }, std::nullopt},
        {"availability fails",
         [](FakeTill &t) {
             testing::openInStore(t, seed::budi, 20000);
             t.store->failNext(PosCall::listTerminals, PosNotFound("terminal"));
         },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeTill fresh;
        // The clock moves after Budi's shift is opened and before Ani signs in, so the page sees
        // the shift at its full age.
        c.arrange(fresh);
        runTask(fresh.get(posSessionProvider).loginWithPin(seed::ani.id, {}, "1111"));
        TillTestShell shell(fresh);
        QWidget *shown = shell.router().page();
        EXPECT_EQ(shows(shown, "session-notice"), c.tone.has_value());
        if (!c.tone)
            continue;
        // The callouts are numbered from 0, one for each shift left open. One shift was arranged,
        // so number 1 must not exist.
        auto *callout = shell.find<PosCallout>("abandoned-0");
        ASSERT_NE(callout, nullptr);
        EXPECT_EQ(shell.find("abandoned-1"), nullptr);
        EXPECT_EQ(callout->tone(), *c.tone);
        EXPECT_EQ(textOf(callout, "callout-title"),
                  say("Sesi Budi masih terbuka di perangkat ini", "Budi's shift is still open on this device"));
        EXPECT_EQ(textOf(callout, "callout-message"),
                  say("Sesi ini memblokir pembukaan shift baru. Lanjutkan jika ini sesi Anda, atau tutup paksa dengan "
                      "persetujuan admin/manager.",
                      "This shift is stopping a new one from opening. Resume it if it's yours, or force close it with "
                      "admin/manager approval."));
        EXPECT_EQ(callout->actionButton()->label(), say("Tutup Paksa", "Force close"));
        shell.screenshot(shot(QStringLiteral("session-notice-") + c.name));
    }
}

TEST_P(OpenSession, ForceClosingFromTheNoticeShowsAToastAndReadsTheTillAgain)
{
    // Opened by Budi with 20000 and without sales, so 20000 is also the count entered in the
    // dialog.
    const Shift budi = openInStore(seed::budi, 20000);
    signIn(seed::ani, "1111");
    TillTestShell shell(till);
    ASSERT_TRUE(shows(shell.router().page(), "session-notice"));
    // A try before the force close meets the limit; the close lifts it, and its error goes.
    clickOn(shell.router().page(), "session-open");
    shell.settle();
    // The error has to be on screen first, or its absence at the end would prove nothing.
    ASSERT_TRUE(shows(shell.router().page(), "session-error"));
    clickOn(shell.find("abandoned-0"), "callout-action");
    shell.settle();
    // Looked up from the window, since the dialog is not part of the routed page.
    QWidget *dialog = shell.window()->findChild<QWidget *>("force-close-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog, "force-explanation"),
              say("Sesi Budi di Kasir Depan dibuka Hari ini, 08.00. Hitung kas di laci lalu tutup sesi ini.",
                  "Budi's shift on Kasir Depan was opened Today, 08.00. Count the cash in the drawer, then close this "
                  "shift."));

    auto *select = dialog->findChild<AppSelectBase *>("force-supervisor");
    // The list must be open before an option can be pressed. Options count from 0, so option-1 is
    // Citra, whose PIN is typed below.
    select->open();
    shell.settle();
    clickOn(select->sheet(), "option-1"); // Budi, Citra, Dewi
    shell.settle();
    QTest::keyClicks(dialog->findChild<RupiahField *>("force-cash")->lineEdit(), "20000");
    QTest::keyClicks(dialog->findChild<AppField *>("force-pin")->lineEdit(), "3333");
    clickOn(dialog, "force-confirm");
    shell.settle();
    ASSERT_EQ(till.store->count(PosCall::forceCloseShift), 1);
    // The call names Citra as the approving supervisor, not Ani who is signed in. The empty string
    // is the notes, and the PIN is not among the arguments.
    EXPECT_EQ(lastOf(till, PosCall::forceCloseShift), (QStringList{budi.id, "20000", "", seed::citra.id}));
    // A reading taken before the close would still list Budi's shift and keep the notice on
    // screen.
    EXPECT_EQ(till.store->calls().last().call, PosCall::listTerminals) << "the availability is read after the close";
    EXPECT_EQ(shell.window()->findChild<QWidget *>("force-close-dialog"), nullptr);
    ASSERT_NE(currentAppToast(), nullptr);
    EXPECT_EQ(currentAppToast()->message(), say("Sesi Budi berhasil ditutup.", "Budi's shift is closed."));
    EXPECT_EQ(currentAppToast()->tone(), AppAlertTone::success);
    EXPECT_FALSE(shows(shell.router().page(), "session-notice"));
    EXPECT_FALSE(shows(shell.router().page(), "session-error"));
    shell.settle(); // the card shrinks a level of widgets per pass of the event loop
    shell.screenshot(shot("session-force-closed"));
}

TEST_P(OpenSession, TheLookupLoadsFailsAndTriesAgain)
{
    signIn(seed::ani, "1111");
    // Held before the shell is built, because the page starts the lookup as soon as it appears.
    // Held later, the answer would already be in and the checking state could not be seen.
    till.store->hold(PosCall::findOpenShift);
    TillTestShell shell(till);
    ASSERT_EQ(shell.path(), "/pos/session");
    // The mode has no value while the lookup runs, so none of the forms is chosen too early.
    EXPECT_FALSE(page(shell)->mode().has_value());
    EXPECT_EQ(headerTitle(shell), say("Memeriksa Shift", "Checking shift"));
    EXPECT_EQ(shell.find<PosGateHeader>("session-header")->subtitle(), say("Mohon tunggu…", "Please wait…"));
    EXPECT_EQ(accentOf(shell), theme.scheme.onSurfaceVariant);
    EXPECT_TRUE(shows(shell.router().page(), "session-spinner"));
    shell.screenshot(shot("session-checking"));

    // Set while the call is waiting and before it is released: the held lookup itself then ends
    // with this failure.
    till.store->failNext(PosCall::findOpenShift, std::runtime_error("database is locked"));
    till.store->release(PosCall::findOpenShift);
    shell.settle();
    EXPECT_EQ(shell.find("session-header"), nullptr) << "the error block stands alone";
    auto *failed = shell.find<AppEmptyState>("session-load-failed");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(textOf(failed, "title"), say("Gagal memuat data.", "Couldn't load the data."));
    EXPECT_EQ(textOf(failed, "message"),
              say("Terjadi kesalahan. Silakan coba lagi.", "Something went wrong. Please try again."));
    EXPECT_EQ(failed->actionButton()->label(), say("Coba Lagi", "Try again"));
    shell.screenshot(shot("session-load-failed"));

    // Trying again repeats the lookup on the same page. The injected failure is used up, so this
    // one finds no shift and leads to the opening form.
    QTest::mouseClick(failed->actionButton(), Qt::LeftButton);
    shell.settle();
    EXPECT_EQ(page(shell)->mode(), OpenSessionMode::newShift);
    // One lookup failed and one succeeded; the page does not retry without a press.
    EXPECT_EQ(till.store->count(PosCall::findOpenShift), 2);
}

TEST_P(OpenSession, ACloseThatEndsAfterTheScreenHasGoneChangesNothingOnIt)
{
    openInStore(seed::ani, 50000);
    signIn(seed::ani, "1111");
    auto window = themedWindow();
    // Built without the shell, so the test can delete the page itself at a chosen moment. The
    // guarded pointer turns null when the page goes, and the window, its parent, no longer owns it
    // then.
    QPointer<OpenSessionPage> shown = new OpenSessionPage(*till.container, window.get());
    shown->resize(window->size());
    window->show();
    TillTestShell::settle();
    clickOn(shown, "session-new-shift");
    TillTestShell::settle();
    till.store->hold(PosCall::closeShift);
    clickOn(shown, "session-close");
    TillTestShell::settle();
    // Confirms that the close is under way before the page is deleted; otherwise the test would
    // not cover the late answer.
    EXPECT_TRUE(shown->findChild<AppButton *>("session-close")->loading());
    // Deleted between the request and its answer. Whatever runs after the release must not touch
    // the page or its widgets.
    delete shown;
    till.store->release(PosCall::closeShift);
    TillTestShell::settle();
    EXPECT_EQ(till.store->count(PosCall::closeShift), 1);
    // The store call made before the page went away is counted once, and the session remains at
    // the stage of opening a shift rather than moving on to the till.
    EXPECT_EQ(session().session()->stage(), PosStage::openShift);
}

// Parameterised tests need an instantiation to run; this one supplies the languages.
KUVRA_BOTH_LANGUAGES(OpenSession);

} // namespace
} // namespace kuvra::testing
