/*
 * Tests the plain value types of the register: a shift's takings, duration and cash count, a
 * terminal's staleness, and a product's search and image. Nothing here needs a till or an event
 * loop; each test builds a value, derives changed copies through the with… methods and compares
 * results. Times are passed in as arguments, so every limit can be hit exactly.
 */
#include "pos/domain/pos_product.h"
#include "pos/domain/shift.h"
#include "pos/domain/terminal.h"

#include "pos_fakes/pos_printers.h"

#include <gtest/gtest.h>

#include <limits>

namespace kuvra {
namespace {

using namespace std::chrono_literals;

const QDateTime opened = QDateTime(QDate(2026, 6, 14), QTime(8, 0));

// Sets no status, closing time or QRIS takings, so the tests rely on the defaults: an open shift
// with zero QRIS. The cash and card takings add up to the total, 50000 + 20000 = 70000.
Shift openShift()
{
    return {.id = "s1",
            .branchId = "b1",
            .terminalId = "TRM-482",
            .cashierId = "c1",
            .cashierName = "Ani",
            .openedAt = opened,
            .openingCash = 150000,
            .totalTransactions = 2,
            .totalSales = 70000,
            .cashSales = 50000,
            .cardSales = 20000};
}

TEST(Shift, RecordSaleCountsTheTotalUnderItsMethodOnly)
{
    const Shift before = openShift();
    // The amounts are the takings expected after a sale of 30053: cash goes from 50000 to 80053,
    // card from 20000 to 50053, QRIS from 0 to 30053, and the other two stay as they were.
    struct Case {
        PosPaymentMethod method;
        Money cash, card, qris;
    } cases[] = {
        {PosPaymentMethod::cash, 80053, 20000, 0},
        {PosPaymentMethod::card, 50000, 50053, 0},
        {PosPaymentMethod::qris, 50000, 20000, 30053},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(nameOf(c.method).toStdString());
        const Shift after = before.recordSale(c.method, 30053);
        // Comparing whole shifts also catches a change to a field that the sale should leave
        // alone.
        EXPECT_EQ(after,
                  before.withTotalTransactions(3).withTotalSales(100053).withCashSales(c.cash).withCardSales(c.card)
                      .withQrisSales(c.qris));
    }
    EXPECT_EQ(before.totalTransactions, 2);
}

TEST(Shift, DurationRunsToNowWhileOpenAndToTheCloseOnceClosed)
{
    const Shift shift = openShift();
    EXPECT_EQ(shift.durationAt(opened.addSecs(2 * 3600 + 5 * 60)), 2h + 5min);
    const Shift closed = shift.withStatus(ShiftStatus::closed).withClosedAt(opened.addSecs(3600));
    // The time asked about is three days after opening, yet the result stays at the one hour
    // between opening and closing.
    EXPECT_EQ(closed.durationAt(opened.addDays(3)), 1h);
}

TEST(Shift, DurationTextUsesWholeMinutesAndTheSameLettersInBothLanguages)
{
    // Seconds are dropped, not rounded, so 2 h 5 min 59 s still reads 5m. A zero part is left out
    // unless both are zero, a negative duration counts as zero, and hours run on past a day, as
    // 100j shows.
    struct Case {
        std::chrono::milliseconds duration;
        const char *text;
    } cases[] = {
        {59s, "0m"}, {-3h, "0m"}, {0ms, "0m"}, {45min, "45m"}, {2h, "2j"}, {2h + 5min, "2j 5m"},
        {2h + 5min + 59s, "2j 5m"}, {100h, "100j"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatShiftDuration(c.duration), QString::fromUtf8(c.text));
    }
}

TEST(Shift, CashDifferenceAgainstOpeningCashPlusCashTakings)
{
    const Shift shift = openShift(); // expects 150000 + 50000; card takings do not count
    EXPECT_EQ(shift.expectedCash(), 200000);
    // There is no tolerance: one unit above or below 200000 already changes the status.
    EXPECT_EQ(cashDifferenceStatus(shift, 200000), CashDifferenceStatus::balanced);
    EXPECT_EQ(cashDifferenceStatus(shift, 200001), CashDifferenceStatus::over);
    EXPECT_EQ(cashDifferenceStatus(shift, 199999), CashDifferenceStatus::short_);
    // The sign is counted minus expected, so 225000 gives 25000 over and 150000 gives 50000 short.
    EXPECT_EQ(cashDifference(shift, 225000), 25000);
    EXPECT_EQ(cashDifference(shift, 150000), -50000);

    // Compared exactly even where the expected cash is beyond 64 bits.
    const Money max = std::numeric_limits<Money>::max();
    // The expected cash is max + 1, so a count of max is short by one. A 64-bit sum would overflow
    // here, and one that wrapped to a negative number would make the count look over.
    const Shift huge = shift.withOpeningCash(max).withCashSales(1);
    EXPECT_EQ(cashDifferenceStatus(huge, max), CashDifferenceStatus::short_);
}

TEST(TerminalAvailability, OpenShiftsGoStaleOnlyAfterMoreThanTheLimitWithoutActivity)
{
    const QDateTime now = opened.addDays(1);
    const TerminalOpenShift open{"s1", "c1", "Ani", opened};
    // Last active a year ago, far beyond the limit, so only the lack of open shifts keeps it from
    // being stale.
    const TerminalAvailability idle{.terminal = {.id = "pos-a1b2c3"}, .lastActiveAt = opened.addYears(-1)};
    EXPECT_FALSE(idle.isStaleAt(now, 12h)) << "no open shifts";
    EXPECT_TRUE(idle.withOpenShifts({open}).withLastActiveAt(std::nullopt).isStaleAt(now, 12h)) << "no activity";
    const TerminalAvailability busy = idle.withOpenShifts({open});
    EXPECT_FALSE(busy.withLastActiveAt(now.addSecs(-12 * 3600)).isStaleAt(now, 12h)) << "exactly 12 h";
    // The limit is compared in milliseconds: 12 h and 1 ms is stale, while a comparison in whole
    // hours or seconds would miss it.
    EXPECT_TRUE(busy.withLastActiveAt(now.addMSecs(-12 * 3600 * 1000 - 1)).isStaleAt(now, 12h)) << "a moment more";
    EXPECT_FALSE(busy.withLastActiveAt(now.addSecs(-60)).isStaleAt(now, 12h));
}

TEST(PosProduct, MatchesTheTrimmedQueryInNameSkuOrBarcodeIgnoringCase)
{
    const PosProduct kopi{.id = "i1", .name = "Kopi Susu", .price = 18000, .stock = 4, .sku = "KS-01",
                          .barcode = "8991234567890"};
    // A query that is blank after trimming matches everything. Otherwise the whole query must
    // occur as one piece within a single field, so "Kopi Susu Gula" fails although its first two
    // words are the name.
    struct Case {
        const char *query;
        bool matches;
    } cases[] = {
        {"", true}, {"   ", true}, {"KOPI", true}, {" susu ", true}, {"ks-0", true}, {"4567", true},
        {"teh", false}, {"Kopi Susu Gula", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(kopi.matches(QString::fromUtf8(c.query)), c.matches);
    }
    // The same query matched the barcode above, so its failure here comes from the missing codes
    // alone.
    const PosProduct bare = kopi.withSku(std::nullopt).withBarcode(std::nullopt);
    EXPECT_FALSE(bare.matches("4567")) << "absent codes never match";
}

TEST(PosProduct, HasImageOnlyWithANonBlankAddress)
{
    const PosProduct product{.id = "i1", .name = "Teh"};
    EXPECT_FALSE(product.hasImage());
    EXPECT_FALSE(product.withImageUrl("  ").hasImage());
    EXPECT_TRUE(product.withImageUrl("https://img.example/teh.png").hasImage());
}

} // namespace
} // namespace kuvra
