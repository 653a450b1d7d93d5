/*
 * Tests the page of everyone's claims and the receipt dialog against a far side with prepared
 * answers. Each test sets the answer, opens the page, waits for the list or the failure panel, and
 * then reads the texts shown or clicks through the rows. Clicks are checked at both ends: by the
 * arguments the far side received and by what the person sees. As the work runs on the event loop,
 * the tests spin until a condition holds, and use a short fixed wait where they expect nothing to
 * happen.
 */
#include "expense_screens.h"

#include "expense/expense_admin_page.h"
#include "expense/expense_frame.h"
#include "expense/receipt_dialog.h"

#include "ui/molecules/app_snack_bar.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace kuvra::testing {
namespace {

using expense::ExpenseAdminPage;
using kuvra::ListRow;
using expense::ReceiptDialog;

// Builds a claim with all the usual fields. The fields in extra are written last and so replace
// the usual ones: {"name": null} takes the name away and leaves the person, "p-" and the id.
Json claim(const char *id, const char *name, std::int64_t amount, const char *status, Json extra = Json::object())
{
    Json value{{"id", id}, {"name", name}, {"person", std::string("p-") + id}, {"amount", amount},
               {"category", "Makan"}, {"day", "2026-03-01"}, {"status", status}};
    for (auto &[key, field] : extra.items())
        value[key] = field;
    return value;
}

class ExpenseAdmin : public ExpenseScreens {
protected:
    // The answer has to be in place before start, because the page asks for its claims once it
    // runs. The wait ends at the failure panel too, so a test can open claims that are meant to
    // fail.
    void open(const Json &claims)
    {
        far.answer("expense.claims", claims);
        page = new ExpenseAdminPage;
        start(page, true);
        EXPECT_TRUE(spinUntil([&] { return shows(page, "list") || shows(page, "watchedFailure"); }));
    }
    // Counts the claim rows alone, so index 0 is the first claim even when the sum stands above
    // it. Null past the last row.
    ListRow *row(int index) const
    {
        const auto rows = page->findChildren<ListRow *>("claimRow");
        return index < rows.size() ? rows[index] : nullptr;
    }

    // Becomes null when the page is destroyed.
    QPointer<ExpenseAdminPage> page;
};

// Budi and c4 are to pay, 150000 + 25000 = 175000. Citra is approved but has a "paid_at", so she
// falls among the others; the null "paid_at" of c4 does not count as paid. Within each group the
// order is that of the answer.
TEST_F(ExpenseAdmin, ClaimsToPayComeFirstUnderTheirCountAndSumInBothLanguages)
{
    const Json claims = Json::array({claim("c1", "Ayu", 5000, "pending"),
                                     claim("c2", "Budi", 150000, "approved"),
                                     claim("c3", "Citra", 90000, "approved", {{"paid_at", "2026-03-01T03:00:00Z"}}),
                                     claim("c4", "Dewi", 25000, "approved", {{"name", nullptr}, {"paid_at", nullptr}})});
    inBothLanguages([&](Language language) {
        const bool english = language == Language::english;
        open(claims);
        EXPECT_EQ(shownTexts(page, "toPaySummary"),
                  QStringList{english ? QStringLiteral("To pay: 2 \u00b7 Rp 175.000")
                                      : QStringLiteral("2 untuk dibayar \u00b7 Rp 175.000")});
        EXPECT_EQ(shownTexts(page, "rowTitle"),
                  (QStringList{QStringLiteral("Budi \u00b7 Rp 150.000"), QStringLiteral("p-c4 \u00b7 Rp 25.000"),
                               QStringLiteral("Ayu \u00b7 Rp 5.000"), QStringLiteral("Citra \u00b7 Rp 90.000")}));
        // Subtitles belong to claim rows, so index 2 is Ayu, the first claim after the two to pay.
        EXPECT_EQ(shownTexts(page, "rowSubtitle")[2],
                  english ? QStringLiteral("2026-03-01 \u00b7 Makan \u00b7 Waiting for approval")
                          : QStringLiteral("2026-03-01 \u00b7 Makan \u00b7 Menunggu persetujuan"));
        // Citra's "status" is still "approved"; the "paid_at" wins.
        EXPECT_EQ(shownTexts(page, "rowSubtitle")[3],
                  english ? QStringLiteral("2026-03-01 \u00b7 Makan \u00b7 Paid")
                          : QStringLiteral("2026-03-01 \u00b7 Makan \u00b7 Sudah dibayar"));
        // Only the claims to pay have the button; the paid one has none.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row(i)->findChild<QPushButton *>("markPaid") != nullptr, i < 2) << i;
        EXPECT_EQ(row(0)->findChild<QPushButton *>("markPaid")->text(), english ? "Mark as paid" : "Tandai dibayar");
        EXPECT_EQ(page->findChildren<QWidget *>("divider").size(), 1);
        // Called by hand so the next language starts afresh. GoogleTest calls it once more after
        // the test, so it has to bear being run twice.
        TearDown();
    });
}

TEST_F(ExpenseAdmin, NoClaimsOrNoneToPayShowNoSummary)
{
    open(Json::array());
    EXPECT_EQ(shownTexts(page, "noClaims"), QStringList{"Belum ada klaim."});
    EXPECT_TRUE(shownTexts(page, "toPaySummary").isEmpty());
    TearDown();

    // Neither a pending nor a rejected claim is to pay, so the list has no sum and no divider, and
    // its rows start at position 0.
    open(Json::array({claim("c1", "Ayu", 5000, "pending"), claim("c2", "Budi", 7000, "rejected")}));
    EXPECT_TRUE(shownTexts(page, "toPaySummary").isEmpty());
    EXPECT_TRUE(page->findChildren<QWidget *>("divider").isEmpty());
    EXPECT_EQ(shownTexts(page, "rowTitle"),
              (QStringList{QStringLiteral("Ayu \u00b7 Rp 5.000"), QStringLiteral("Budi \u00b7 Rp 7.000")}));
}

// The largest 64-bit amount plus 1 overflows while the claims are sorted. That error takes the
// same way as a failed call, so the panel shows its usual words.
TEST_F(ExpenseAdmin, AmountsToPayThatAddUpPastSixtyFourBitsFailTheList)
{
    open(Json::array({claim("c1", "Ayu", std::numeric_limits<std::int64_t>::max(), "approved"),
                      claim("c2", "Budi", 1, "approved")}));
    EXPECT_EQ(shownTexts(page, "watchedFailureText"), QStringList{"Kepala toko tidak terjangkau."});
}

TEST_F(ExpenseAdmin, MarkAsPaidSaysWhenThePaymentWaitsForTheOwner)
{
    open(Json::array({claim("c2", "Budi", 150000, "approved")}));
    // The cases are the key "pending" with a null value, an object without that key, and an answer
    // that is no object. Only the first may show the message.
    const std::vector<std::pair<Json, QString>> answers{
        {{{"pending", nullptr}}, "Menunggu persetujuan pemilik sebelum dibayar."},
        {{{"ok", true}}, ""},
        {5, ""},
    };
    for (const auto &[answer, shown] : answers) {
        SCOPED_TRACE(answer.dump());
        // The far side keeps the commands of earlier rounds, so each round waits for one more than
        // it had before the click.
        const std::size_t sent = far.received("expense.markPaid").size();
        far.answer("expense.markPaid", answer);
        row(0)->findChild<QPushButton *>("markPaid")->click();
        ASSERT_TRUE(far.waitFor("expense.markPaid", sent + 1));
        EXPECT_EQ(far.received("expense.markPaid").back().arguments, (Json{{"id", "c2"}}));
        if (shown.isEmpty()) {
            // Nothing signals that no message will come, so the test gives one time to appear and
            // then checks that there is none.
            QTest::qWait(50);
            EXPECT_EQ(snackBar(), "");
        } else {
            ASSERT_TRUE(spinUntil([&] { return snackBar() == shown; }));
            window->findChild<QWidget *>()->setFocus();
            // Let the bar go before the next answer.
            for (AppSnackBar *bar : window->findChildren<AppSnackBar *>())
                bar->deleteLater();
            ASSERT_TRUE(spinUntil([&] { return snackBar().isEmpty(); }));
        }
    }
}

// Encodes a real image, so the dialog's decoding is tested too. The default size is below the
// dialog's least room of 160 a side and is therefore shown unscaled.
QByteArray jpeg(QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG"));
    return bytes;
}

TEST_F(ExpenseAdmin, TheReceiptShowsTheImageThePdfLineOrThatItCouldNotBeOpened)
{
    // The approved claim with the receipt comes first as row 0; the pending one without a receipt
    // is row 1.
    open(Json::array({claim("c1", "Ayu", 5000, "approved", {{"receipt", true}}), claim("c2", "Budi", 7000, "pending")}));
    struct Case {
        std::optional<Json> answer; // none: refused
        const char *shows;
    };
    // After the image and the PDF come the ways to fail: a refused call, text that is not base64,
    // base64 that holds no image, an answer without data, and an answer that is no object.
    const std::vector<Case> cases{
        {Json{{"mime", "image/jpeg"}, {"data", jpeg().toBase64().toStdString()}}, "image"},
        {Json{{"mime", "application/pdf"}, {"data", "JVBERi0="}}, "Struk berupa PDF."},
        {std::nullopt, "Struk tidak bisa dibuka."},
        {Json{{"mime", "image/jpeg"}, {"data", "not base64!"}}, "Struk tidak bisa dibuka."},
        {Json{{"mime", "image/jpeg"}, {"data", "aGVsbG8="}}, "Struk tidak bisa dibuka."},
        {Json{{"mime", "image/jpeg"}}, "Struk tidak bisa dibuka."},
        {Json::array(), "Struk tidak bisa dibuka."},
    };
    // A claim without a receipt opens nothing.
    row(1)->click();
    QTest::qWait(30);
    EXPECT_EQ(dialog<ReceiptDialog>(), nullptr);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.shows);
        if (c.answer)
            far.answer("expense.receipt", *c.answer);
        else
            far.refuse("expense.receipt", "failed", "No file");
        row(0)->click();
        ASSERT_TRUE(spinUntil([&] { return dialog<ReceiptDialog>() != nullptr; }));
        ReceiptDialog *receipt = dialog<ReceiptDialog>();
        EXPECT_EQ(receipt->windowTitle(), "Struk");
        ASSERT_TRUE(spinUntil([&] { return shows(receipt, "receiptImage") || shows(receipt, "receiptText"); }));
        if (std::string(c.shows) == "image") {
            const auto *picture = receipt->findChild<QLabel *>("receiptImage");
            EXPECT_EQ(picture->pixmap().size(), QSize(40, 30));
        } else {
            EXPECT_EQ(shownTexts(receipt, "receiptText"), QStringList{c.shows});
        }
        EXPECT_EQ(far.received("expense.receipt").back().arguments, (Json{{"id", "c1"}}));
        receipt->findChild<QPushButton *>("close")->click();
        // The closed dialog must be gone before the next round, or the search there would find it
        // in place of the new one.
        ASSERT_TRUE(spinUntil([&] { return dialog<ReceiptDialog>() == nullptr; }));
    }
}

// A portrait photo in the smallest window the app runs in: the photo shrinks so the whole viewer,
// its Close button too, fits over the window.
TEST_F(ExpenseAdmin, AReceiptTallerThanTheWindowShrinksToKeepCloseInSight)
{
    open(Json::array({claim("c1", "Ayu", 5000, "approved", {{"receipt", true}})}));
    // Resized before the receipt is opened, because the dialog measures the window when the answer
    // arrives.
    window->resize(kSmallestWindow);
    far.answer("expense.receipt", Json{{"mime", "image/jpeg"}, {"data", jpeg(QSize(900, 1600)).toBase64().toStdString()}});
    row(0)->click();
    ASSERT_TRUE(spinUntil([&] { return dialog<ReceiptDialog>() != nullptr; }));
    ReceiptDialog *receipt = dialog<ReceiptDialog>();
    ASSERT_TRUE(spinUntil([&] { return shows(receipt, "receiptImage"); }));
    QTest::qWait(50);
    // The dialog was first laid out around the low progress box; this fits it to the photo before
    // its height is measured.
    receipt->adjustSize();
    EXPECT_LE(receipt->frameGeometry().height(), kSmallestWindow.height());
    auto *close = receipt->findChild<QPushButton *>("close");
    // The button's corner is mapped into the dialog's coordinates, so the whole button has to lie
    // inside the dialog.
    EXPECT_TRUE(receipt->rect().contains(QRect(close->mapTo(receipt, QPoint(0, 0)), close->size())));
    // Also leaves a picture of the dialog in a folder beside the test program, for looking at by
    // eye.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(receipt->grab().save(folder + QStringLiteral("/fit-receipt-viewer.png")));
    close->click();
}

} // namespace
} // namespace kuvra::testing
