/*
 * Checks the words and times the till shows: role and payment labels, clock times, shift start
 * lines and failure messages, along with stored enum names and the fields carried by failures. The
 * text tests switch the process-wide app language and then call the function again with the same
 * input, so a text cached from the previous language would be caught. The fixture puts the
 * language back after each test. The time tests expect local time to be UTC+7, so they depend on
 * the time zone the process runs in.
 */
#include "pos/domain/pos_failure.h"
#include "pos/presentation/pos_failure_message.h"
#include "pos/presentation/pos_labels.h"
#include "pos/presentation/pos_time_format.h"

#include "core/i18n/language.h"

#include "pos_fakes/pos_printers.h"

#include <gtest/gtest.h>

#include <functional>

namespace kuvra {
namespace {

// Each test names its language; the table is left in Indonesian, the base, afterwards.
class PosTexts : public ::testing::Test {
protected:
    // GoogleTest runs this even after a failed assertion, so a test that stops while English is
    // set does not pass that language on to the next one.
    void TearDown() override { setAppLanguage(Language::indonesian); }
};

// A QDateTime built without a time spec is in the process's local zone. No conversion happens
// here, so the value is Jakarta time only when the process runs in that zone.
QDateTime jakarta(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

TEST_F(PosTexts, RoleLabelsChangeWithTheLanguageExceptManagerAndAdmin)
{
    struct Case {
        CashierRole role;
        const char *indonesian;
        const char *english;
    } cases[] = {
        {CashierRole::cashier, "Kasir", "Cashier"},
        {CashierRole::senior, "Senior Kasir", "Senior cashier"},
        {CashierRole::manager, "Manager", "Manager"},
        {CashierRole::admin, "Admin", "Admin"},
    };
    // Each role is asked for in both languages in turn, which requires the label to be looked up
    // on every call. Manager and Admin read the same in both.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.english);
        setAppLanguage(Language::indonesian);
        EXPECT_EQ(roleLabel(c.role), QString::fromUtf8(c.indonesian));
        setAppLanguage(Language::english);
        EXPECT_EQ(roleLabel(c.role), QString::fromUtf8(c.english));
    }
}

TEST_F(PosTexts, PaymentMethodLabels)
{
    setAppLanguage(Language::indonesian);
    EXPECT_EQ(paymentMethodLabel(PosPaymentMethod::cash), "Tunai");
    EXPECT_EQ(paymentMethodLabel(PosPaymentMethod::card), "Kartu");
    EXPECT_EQ(paymentMethodLabel(PosPaymentMethod::qris), "QRIS");
    setAppLanguage(Language::english);
    EXPECT_EQ(paymentMethodLabel(PosPaymentMethod::cash), "Cash");
    EXPECT_EQ(paymentMethodLabel(PosPaymentMethod::card), "Card");
    EXPECT_EQ(paymentMethodLabel(PosPaymentMethod::qris), "QRIS");
}

TEST_F(PosTexts, StoredNamesReadBackAndUnknownNamesReadAsNone)
{
    // The enumerators are listed by hand in both loops, so a new payment method or role is checked
    // only once it is added here.
    for (const auto method : {PosPaymentMethod::cash, PosPaymentMethod::card, PosPaymentMethod::qris})
        EXPECT_EQ(paymentMethodFromName(nameOf(method)), method);
    for (const auto role : {CashierRole::cashier, CashierRole::senior, CashierRole::manager, CashierRole::admin})
        EXPECT_EQ(cashierRoleFromName(nameOf(role)), role);
    EXPECT_EQ(nameOf(PosPaymentMethod::qris), "qris");
    EXPECT_EQ(nameOf(DiscountType::fixed), "fixed");
    EXPECT_EQ(discountTypeFromName("percent"), DiscountType::percent);
    EXPECT_EQ(nameOf(ShiftStatus::closed), "closed");
    EXPECT_EQ(shiftStatusFromName("open"), ShiftStatus::open);
    // The display label "Manager" is not accepted as a stored name. An unknown or empty name gives
    // nullopt rather than a default role or method, so callers have to handle it.
    EXPECT_EQ(cashierRoleFromName("Manager"), std::nullopt);
    EXPECT_EQ(paymentMethodFromName(""), std::nullopt);
}

TEST_F(PosTexts, ClockTimeIsTheLocalHourAndMinuteWithTwoDigitsEach)
{
    // The inputs are in UTC and the output is local: 01:05 plus 7 hours is 08.05, and 17:05 plus 7
    // hours passes midnight and gives 00.05, not 24.05.
    EXPECT_EQ(formatClockTime(QDateTime(QDate(2026, 6, 14), QTime(1, 5), Qt::UTC)), "08.05");
    EXPECT_EQ(formatClockTime(QDateTime(QDate(2026, 6, 14), QTime(12, 5), Qt::UTC)), "19.05");
    EXPECT_EQ(formatClockTime(QDateTime(QDate(2026, 6, 14), QTime(17, 5), Qt::UTC)), "00.05");
}

TEST_F(PosTexts, ShiftStartSaysTodayOnTheSameDayAndOtherwiseTheDateWithoutAYear)
{
    // "Today" is decided by calendar date, not elapsed time: 00.30 to 23.50 is over 23 hours yet
    // still today, while 23.59 to 00.01 is two minutes and already shows the date. The year counts
    // as well, so 15 June 2025 seen on 15 June 2026 is not today. Passing now in keeps the cases
    // independent of the real clock.
    struct Case {
        const char *label;
        QDateTime start;
        QDateTime now;
        const char *indonesian;
        const char *english;
    } cases[] = {
        {"early the same day", jakarta(2026, 6, 14, 0, 30), jakarta(2026, 6, 14, 23, 50), "Hari ini, 00.30",
         "Today, 00.30"},
        {"23.59 yesterday at 00.01", jakarta(2026, 6, 14, 23, 59), jakarta(2026, 6, 15, 0, 1), "14 Jun, 23.59",
         "14 Jun, 23.59"},
        {"a year earlier", jakarta(2025, 6, 15, 9, 0), jakarta(2026, 6, 15, 10, 0), "15 Jun, 09.00",
         "15 Jun, 09.00"},
        {"the month named by the language", jakarta(2026, 5, 3, 7, 5), jakarta(2026, 6, 1, 8, 0), "3 Mei, 07.05",
         "3 May, 07.05"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        setAppLanguage(Language::indonesian);
        EXPECT_EQ(formatShiftStart(c.start, c.now), QString::fromUtf8(c.indonesian));
        setAppLanguage(Language::english);
        EXPECT_EQ(formatShiftStart(c.start, c.now), QString::fromUtf8(c.english));
    }
}

TEST_F(PosTexts, EveryFailureHasOneTextInEachLanguage)
{
    // Index 0 is the Indonesian text and index 1 the English one. Failures without a text of their
    // own share this pair, so internal details such as "database is locked" do not reach the
    // cashier.
    const char *generic[] = {"Terjadi kesalahan. Silakan coba lagi.", "Something went wrong. Please try again."};
    // The product name "Teh %2 %1" guards the way the message is filled in: with chained
    // QString::arg calls, markers inside the name would themselves be replaced by the stock
    // numbers. The PinLocked case is in UTC, so 03:30 must appear as 10.30.
    struct Case {
        const char *label;
        // Each case throws for itself because the thrown types have no common base: some are
        // failures, others a string literal or an int.
        std::function<void()> raise;
        const char *indonesian;
        const char *english;
    } cases[] = {
        {"InvalidPin", [] { throw InvalidPin(); }, "PIN salah. Silakan coba lagi.", "Wrong PIN. Please try again."},
        {"PinLocked", [] { throw PinLocked(QDateTime(QDate(2026, 6, 14), QTime(3, 30), Qt::UTC)); },
         "Terlalu banyak percobaan PIN. Coba lagi setelah 10.30.", "Too many PIN attempts. Try again after 10.30."},
        {"SignInDeclined", [] { throw SignInDeclined(); }, "Belum masuk. Masukkan PIN lagi untuk mencoba lagi.",
         "Not signed in. Enter the PIN again to retry."},
        {"TerminalFull", [] { throw TerminalFull(); },
         "Perangkat ini sudah mencapai batas sesi. Tutup sesi yang masih terbuka dulu.",
         "This device has reached its shift limit. Close the shifts still open first."},
        {"PosForbidden", [] { throw PosForbidden(); },
         "Hanya admin atau manager yang boleh menutup paksa sesi orang lain.",
         "Only an admin or manager can force close someone else's shift."},
        {"InsufficientStock", [] { throw InsufficientStock("Kopi Susu", 1200, 1201); },
         "Stok \"Kopi Susu\" tidak cukup. Tersedia: 1200, diminta: 1201.",
         "Not enough stock of \"Kopi Susu\". Available: 1200, requested: 1201."},
        {"InsufficientStock, a name holding placeholders", [] { throw InsufficientStock("Teh %2 %1", 0, 3); },
         "Stok \"Teh %2 %1\" tidak cukup. Tersedia: 0, diminta: 3.",
         "Not enough stock of \"Teh %2 %1\". Available: 0, requested: 3."},
        {"PosNotFound cashier", [] { throw PosNotFound("cashier"); }, generic[0], generic[1]},
        {"PosNotFound terminal", [] { throw PosNotFound("terminal"); }, generic[0], generic[1]},
        {"PosNotFound shift", [] { throw PosNotFound("shift"); }, generic[0], generic[1]},
        {"PosNotFound product", [] { throw PosNotFound("product"); }, generic[0], generic[1]},
        {"ShiftOpenElsewhere", [] { throw ShiftOpenElsewhere(); }, generic[0], generic[1]},
        {"runtime_error", [] { throw std::runtime_error("database is locked"); }, generic[0], generic[1]},
        {"StateError", [] { throw StateError("closed"); }, generic[0], generic[1]},
        {"a plain text", [] { throw "timeout"; }, generic[0], generic[1]},
        {"an int", [] { throw 42; }, generic[0], generic[1]},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The exception_ptr keeps the exception alive after the handler ends, so the same failure
        // can be turned into text once per language.
        std::exception_ptr error;
        try {
            c.raise();
        } catch (...) {
            error = std::current_exception();
        }
        setAppLanguage(Language::indonesian);
        EXPECT_EQ(posFailureMessage(error), QString::fromUtf8(c.indonesian));
        setAppLanguage(Language::english);
        EXPECT_EQ(posFailureMessage(error), QString::fromUtf8(c.english));
    }
    // A null pointer gets the generic text too. English is still set from the loop's last pass,
    // hence index 1.
    EXPECT_EQ(posFailureMessage(std::exception_ptr()), generic[1]);
    EXPECT_EQ(posFailureMessage(TerminalFull()), "This device has reached its shift limit. Close the shifts still open first.");
}

TEST_F(PosTexts, FailuresAreTypedErrorsCarryingTheirFields)
{
    const InsufficientStock stock("Kopi", 2, 5);
    // what() starts with the failure's name and gives its details in English, although this test
    // sets no language.
    EXPECT_STREQ(stock.what(), "InsufficientStock: Kopi: 2 available, 5 requested");
    EXPECT_EQ(stock.name(), "InsufficientStock");
    EXPECT_EQ(stock.productName(), "Kopi");
    EXPECT_EQ(PosNotFound("shift").missing(), "shift");
    const QDateTime until = QDateTime(QDate(2026, 6, 14), QTime(3, 30), Qt::UTC);
    EXPECT_EQ(PinLocked(until).until(), until);
    // what() gives the moment in UTC with a trailing Z, whereas the cashier's message for the same
    // moment shows local time, 10.30.
    EXPECT_STREQ(PinLocked(until).what(), "PinLocked: The PIN is locked until 2026-06-14T03:30:00Z");
    const PosFailure &failure = stock;
    EXPECT_NE(dynamic_cast<const KuvraError *>(&failure), nullptr);
}

} // namespace
} // namespace kuvra
