/*
 * Drives the expense page and its claim form through their widgets and checks both the texts on
 * screen and the calls that reach the scripted far side. A test scripts its answers first, opens
 * the page with a list of claims, finds widgets by object name and types or clicks. Results arrive
 * through the event loop, so checks that depend on an answer first spin until a widget or a call
 * shows it has come. Calls are counted over a whole test, which is why later waits name higher
 * counts.
 */
#include "expense_screens.h"

#include "expense/claim_form.h"
#include "expense/expense_admin_page.h"
#include "expense/expense_frame.h"
#include "expense/expense_page.h"
#include "expense/receipt_dialog.h"

#include "ui/molecules/app_snack_bar.h"

#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QTest>
#include <QToolButton>

namespace kuvra::testing {
namespace {

using expense::ClaimForm;
using expense::ExpensePage;

// Builds a pending claim and then assigns the extra fields by key, so an extra replaces a default
// of the same name: {"status", "approved"} overwrites "pending", while {"receipt", true} is added.
Json claim(const char *id, std::int64_t amount, Json extra = Json::object())
{
    Json value{{"id", id}, {"amount", amount}, {"category", "Parkir"}, {"day", "2026-03-01"}, {"status", "pending"}};
    for (auto &[key, field] : extra.items())
        value[key] = field;
    return value;
}

class ExpensePageTest : public ExpenseScreens {
protected:
    // The answer is scripted before the page starts, because the page asks for its claims as it
    // comes up. The wait accepts the list or the failure view, so tests of broken answers can use
    // this helper too.
    ExpensePage *open(const Json &claims, bool canManage = false, bool withReceipts = true)
    {
        far.answer("expense.me", claims);
        page = new ExpensePage;
        start(page, canManage, withReceipts);
        EXPECT_TRUE(spinUntil([&] { return shows(page, "list") || shows(page, "watchedFailure"); }));
        return page;
    }

    // Returns null if the dialog never appears, since EXPECT_TRUE doesn't stop the test. Callers
    // therefore assert the result before using it.
    ClaimForm *openForm()
    {
        page->findChild<QPushButton *>("newClaim")->click();
        EXPECT_TRUE(spinUntil([&] { return dialog<ClaimForm>() != nullptr; }));
        return dialog<ClaimForm>();
    }

    // Fills amount and category and presses Send.
    void fillAndSend(ClaimForm *form, const QString &amount, const QString &category)
    {
        QTest::keyClicks(form->findChild<QLineEdit *>("amount"), amount);
        QTest::keyClicks(form->findChild<QLineEdit *>("category"), category);
        auto *send = form->findChild<QPushButton *>("send");
        // A fatal assertion leaves only this helper, not the test that called it. Send is then not
        // clicked, and the caller's next wait fails as well.
        ASSERT_TRUE(send->isEnabled());
        send->click();
    }

    // Becomes null by itself when the page widget is destroyed, so it can't dangle after a
    // teardown in the middle of a test.
    QPointer<ExpensePage> page;
};

TEST_F(ExpensePageTest, ClaimsShowAmountCategoryDayAndStateAndAReceiptButtonOnlyForTrue)
{
    // Only c1 has the boolean true; the string "true" in c2 must not earn a receipt button. c3
    // keeps the status "pending" but has a paid_at, so its row must read as paid.
    const Json claims = Json::array({claim("c1", 1500000, {{"receipt", true}}),
                                     claim("c2", 25000, {{"receipt", "true"}, {"status", "approved"}}),
                                     claim("c3", 0, {{"receipt", false}, {"paid_at", "2026-03-02T01:00:00Z"}})});
    inBothLanguages([&](Language language) {
        const bool english = language == Language::english;
        open(claims);
        EXPECT_EQ(shownTexts(page, "rowTitle"),
                  (QStringList{QStringLiteral("Rp 1.500.000 \u00b7 Parkir"), QStringLiteral("Rp 25.000 \u00b7 Parkir"),
                               QStringLiteral("Rp 0 \u00b7 Parkir")}));
        EXPECT_EQ(shownTexts(page, "rowSubtitle"),
                  english ? QStringList({QStringLiteral("2026-03-01 \u00b7 Waiting for approval"),
                                         QStringLiteral("2026-03-01 \u00b7 Approved, not paid yet"),
                                         QStringLiteral("2026-03-01 \u00b7 Paid")})
                          : QStringList({QStringLiteral("2026-03-01 \u00b7 Menunggu persetujuan"),
                                         QStringLiteral("2026-03-01 \u00b7 Disetujui, belum dibayar"),
                                         QStringLiteral("2026-03-01 \u00b7 Sudah dibayar")}));
        const auto buttons = page->findChildren<QToolButton *>("receiptButton");
        // Fatal, because the next lines index buttons[0].
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons[0]->toolTip(), english ? "Receipt" : "Struk");
        EXPECT_EQ(page->findChild<QToolButton *>("administrationAction"), nullptr);
        buttons[0]->click();
        EXPECT_TRUE(far.waitFor("expense.receipt", 1));
        // The id shows that the single button belongs to the claim whose receipt is the boolean
        // true.
        EXPECT_EQ(far.received("expense.receipt").back().arguments, (Json{{"id", "c1"}}));
        // Takes the screen down inside the loop, so the second language starts from a fresh page
        // instead of one built with the first language's texts.
        TearDown();
    });
}

TEST_F(ExpensePageTest, NoClaimsAndAClaimWithoutAnIntegerAmount)
{
    open(Json::array());
    EXPECT_EQ(shownTexts(page, "noClaims"), QStringList{"Belum ada klaim."});
    TearDown();
    // One claim whose amount is the text "1000" rather than a number. It is not converted: the
    // page shows its failure text.
    open(Json::array({{{"id", "c1"}, {"amount", "1000"}}}));
    EXPECT_EQ(shownTexts(page, "watchedFailureText"), QStringList{"Kepala toko tidak terjangkau."});
}

TEST_F(ExpensePageTest, AManagerOpensEveryonesClaims)
{
    // Scripted before the click, because the administration page requests everyone's claims once
    // it opens.
    far.answer("expense.claims", Json::array());
    open(Json::array(), true);
    auto *manage = page->findChild<QToolButton *>("administrationAction");
    ASSERT_TRUE(manage);
    EXPECT_EQ(manage->toolTip(), "Klaim semua orang");
    manage->click();
    ASSERT_EQ(stack->depth(), 1);
    EXPECT_TRUE(qobject_cast<expense::ExpenseAdminPage *>(stack->top()));
    EXPECT_TRUE(far.waitFor("expense.claims", 1));
}

TEST_F(ExpensePageTest, TheFormShowsTheAmountAndSendsTheClaimAsTypedWithoutAReceipt)
{
    // Without receipts, start leaves the picker provider alone, and the form then has no receipt
    // row at all.
    open(Json::array(), false, false);
    ClaimForm *form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->findChild<QPushButton *>("receiptRow"), nullptr);
    EXPECT_EQ(form->findChild<QPushButton *>("day")->text(), "Sen, 2 Mar");
    auto *amount = form->findChild<QLineEdit *>("amount");
    auto *category = form->findChild<QLineEdit *>("category");
    auto *send = form->findChild<QPushButton *>("send");
    auto *amountText = form->findChild<QLabel *>("amountText");

    // Letters hold no digit, so there is no amount to show and the label stays empty rather than
    // reading "Rp 0".
    QTest::keyClicks(amount, "abc");
    EXPECT_EQ(amountText->text(), "");
    QTest::keyClicks(category, "   ");
    EXPECT_FALSE(send->isEnabled());
    // With a valid amount in place, the blank category is the only thing left that keeps Send
    // disabled.
    amount->setText("1.500.000");
    EXPECT_EQ(amountText->text(), "Rp 1.500.000");
    EXPECT_FALSE(send->isEnabled());
    category->setText(" Parkir ");
    EXPECT_TRUE(send->isEnabled());

    // The day must be queued before the click, since the scripted picker answers from this list.
    picker->days.push_back(QDate(2026, 2, 27));
    form->findChild<QPushButton *>("day")->click();
    ASSERT_TRUE(spinUntil([&] { return form->day() == QDate(2026, 2, 27); }));
    ASSERT_EQ(picker->asked.size(), 1u);
    // The range offered ends on the form's starting day, 2 March 2026, and begins 92 days earlier.
    EXPECT_EQ(picker->asked[0].first, QDate(2025, 11, 30));
    EXPECT_EQ(picker->asked[0].last, QDate(2026, 3, 2));

    send->click();
    ASSERT_TRUE(far.waitFor("expense.claim", 1));
    EXPECT_TRUE(far.received("files.put").empty());
    // The category travels with its spaces: blanks matter only when deciding whether Send is
    // enabled. An empty note is still sent as "", whereas the "receipt" key is absent altogether.
    EXPECT_EQ(far.received("expense.claim")[0].arguments,
              (Json{{"day", "2026-02-27"}, {"amount", 1500000}, {"category", " Parkir "}, {"note", ""}}));
    EXPECT_TRUE(spinUntil([&] { return dialog<ClaimForm>() == nullptr; }));
}

TEST_F(ExpensePageTest, SuggestionsFollowTheTypedTextInTheFormsLanguage)
{
    // Set before the page and form are built, so the suggestions come from the English list.
    setAppLanguage(Language::english);
    open(Json::array());
    ClaimForm *form = openForm();
    ASSERT_TRUE(form);
    auto *model = qobject_cast<QStringListModel *>(form->suggestions()->model());
    ASSERT_TRUE(model);
    // Nothing is typed yet, so all six suggestions are in the model. Typing replaces the model's
    // own list, which is why the test reads the model and not the popup.
    EXPECT_EQ(model->stringList().size(), 6);
    QTest::keyClicks(form->findChild<QLineEdit *>("category"), "ar");
    EXPECT_EQ(model->stringList(), QStringList{"Parking"});
}

TEST_F(ExpensePageTest, AReceiptGoesUpFirstAndTheClaimCarriesItsHash)
{
    open(Json::array());
    ClaimForm *form = openForm();
    ASSERT_TRUE(form);
    auto *row = form->findChild<QPushButton *>("receiptRow");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->text().endsWith("Foto struk"));
    // Picking nothing keeps what was there.
    receipts = {expense::PickedReceipt{QByteArray("\xff\xd8\xff\xe0 jpeg", 9), "image/jpeg"}, std::nullopt};
    row->click();
    ASSERT_TRUE(spinUntil([&] { return row->text().endsWith("Struk terlampir"); }));
    row->click();
    // The second pick returns nothing and must leave the text unchanged, so the pick counter is
    // the only sign that it took place.
    ASSERT_TRUE(spinUntil([&] { return receiptPicks == 2; }));
    EXPECT_TRUE(row->text().endsWith("Struk terlampir"));

    far.answer("files.put", {{"hash", "ab12"}});
    QTest::keyClicks(form->findChild<QLineEdit *>("note"), "Tol");
    // The comma is skipped, not read as a decimal sign, so "12,5" is sent as 125.
    fillAndSend(form, "12,5", "Makan");
    ASSERT_TRUE(far.waitFor("expense.claim", 1));
    const auto calls = far.received();
    // Guards the index size() - 2 below. The calls are counted from the end because loading the
    // page has already recorded others.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].name, "files.put");
    // The nine picked bytes in Base64: nine divides by three, so the twelve characters need no
    // padding.
    EXPECT_EQ(calls[calls.size() - 2].arguments, (Json{{"mime", "image/jpeg"}, {"data", "/9j/4CBqcGVn"}}));
    EXPECT_EQ(calls.back().arguments,
              (Json{{"day", "2026-03-02"}, {"amount", 125}, {"category", "Makan"}, {"note", "Tol"}, {"receipt", "ab12"}}));
}

TEST_F(ExpensePageTest, ARefusedUploadSendsNoClaimAndEveryFailureLeavesSendUsable)
{
    open(Json::array());
    ClaimForm *form = openForm();
    ASSERT_TRUE(form);
    receipts = {expense::PickedReceipt{QByteArray("img"), "image/jpeg"}};
    form->findChild<QPushButton *>("receiptRow")->click();
    ASSERT_TRUE(spinUntil([&] { return receiptPicks == 1; }));
    auto *send = form->findChild<QPushButton *>("send");

    // The far side's own text must reach the snack bar unchanged.
    far.refuse("files.put", "failed", "File too large");
    fillAndSend(form, "5000", "Parkir");
    ASSERT_TRUE(spinUntil([&] { return snackBar(form) == "File too large"; }));
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(dialog<ClaimForm>(), form);
    EXPECT_TRUE(far.received("expense.claim").empty());

    // An answer without a text "hash": no claim, its text shown, Send usable again.
    far.answer("files.put", {{"hash", 12}});
    // The form still holds its amount, category and receipt, so pressing Send is enough to retry.
    send->click();
    ASSERT_TRUE(far.waitFor("files.put", 2));
    // The wait looks for a pending snack bar rather than a text, because the first refusal has
    // already put one up.
    ASSERT_TRUE(spinUntil([&] { return pendingAppSnackBars(form) == 1 && send->isEnabled(); }));
    EXPECT_TRUE(far.received("expense.claim").empty());

    // The upload went through, the claim was refused: the next Send uploads again.
    far.answer("files.put", {{"hash", "ab12"}});
    far.refuse("expense.claim", "forbidden", "Not allowed");
    send->click();
    ASSERT_TRUE(far.waitFor("expense.claim", 1));
    ASSERT_TRUE(spinUntil([&] { return send->isEnabled(); }));
    send->click();
    // Four uploads in all: the refused one, the one with a numeric hash, the one before the
    // refused claim, and this retry. The hash from the third is not reused.
    ASSERT_TRUE(far.waitFor("files.put", 4));
}

TEST_F(ExpensePageTest, ALostLinkSaysSoAndLeavesSendUsable)
{
    open(Json::array());
    ClaimForm *form = openForm();
    ASSERT_TRUE(form);
    // The link goes down only after the page has loaded and the form is open, so the failure hits
    // the send itself.
    far.down();
    fillAndSend(form, "5000", "Parkir");
    auto *send = form->findChild<QPushButton *>("send");
    // Checked straight after the click, before the event loop spins again: Send is off while the
    // call is under way, which prevents a second click from sending the claim twice.
    EXPECT_FALSE(send->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return snackBar(form) == "Kepala toko tidak terjangkau."; }));
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(dialog<ClaimForm>(), form);
}

TEST_F(ExpensePageTest, AnUploadAnsweredWithoutATextHashSaysWhyAndSendsNoClaim)
{
    open(Json::array());
    ClaimForm *form = openForm();
    ASSERT_TRUE(form);
    receipts = {expense::PickedReceipt{QByteArray("img"), "image/jpeg"}};
    form->findChild<QPushButton *>("receiptRow")->click();
    ASSERT_TRUE(spinUntil([&] { return receiptPicks == 1; }));
    far.answer("files.put", {{"hash", 12}});
    fillAndSend(form, "5000", "Parkir");
    // Here no earlier message is on screen, so the text itself can be read. Only the word "hash"
    // is required of it, not the full wording.
    ASSERT_TRUE(spinUntil([&] { return !snackBar(form).isEmpty(); }));
    EXPECT_TRUE(snackBar(form).contains("hash")) << snackBar(form).toStdString();
    EXPECT_TRUE(form->findChild<QPushButton *>("send")->isEnabled());
    EXPECT_TRUE(far.received("expense.claim").empty());
}

} // namespace
} // namespace kuvra::testing
