/*
 * Does the sums behind a shift: adding a sale, timing it, and comparing the drawer with what it
 * should hold. The functions return new values and change no shift, so a caller must keep the
 * result of recordSale().
 */
#include "pos/domain/shift.h"

#include "pos/domain/money_math.h"

#include <algorithm>

namespace kuvra {

Shift Shift::recordSale(PosPaymentMethod method, Money total) const
{
    // Works on a copy; each total is computed from this shift's own untouched fields.
    Shift counted = *this;
    counted.totalTransactions = money::add(totalTransactions, 1);
    counted.totalSales = money::add(totalSales, total);
    switch (method) {
    case PosPaymentMethod::cash:
        counted.cashSales = money::add(cashSales, total);
        break;
    case PosPaymentMethod::card:
        counted.cardSales = money::add(cardSales, total);
        break;
    case PosPaymentMethod::qris:
        counted.qrisSales = money::add(qrisSales, total);
        break;
    }
    return counted;
}

std::chrono::milliseconds Shift::durationAt(const QDateTime &now) const
{
    // A shift marked closed but without closedAt is still measured up to now.
    const QDateTime &end = status == ShiftStatus::closed && closedAt ? *closedAt : now;
    return std::chrono::milliseconds(openedAt.msecsTo(end));
}

Money Shift::expectedCash() const { return money::add(openingCash, cashSales); }

QString formatShiftDuration(std::chrono::milliseconds duration)
{
    // Part minutes are dropped, so 59 seconds gives "0m" and 125 minutes gives "2j 5m".
    const auto minutes = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::minutes>(duration).count());
    const std::int64_t hours = minutes / 60;
    const std::int64_t rest = minutes % 60;
    if (hours == 0)
        return QStringLiteral("%1m").arg(rest);
    if (rest == 0)
        return QStringLiteral("%1j").arg(hours);
    return QStringLiteral("%1j %2m").arg(hours).arg(rest);
}

CashDifferenceStatus cashDifferenceStatus(const Shift &shift, Money counted)
{
    // With 100000 opening cash and 50000 cash sales, a count of 145000 is short_, and
    // cashDifference() gives -5000.
    switch (money::compareToSum(counted, shift.openingCash, shift.cashSales)) {
    case 0:
        return CashDifferenceStatus::balanced;
    case 1:
        return CashDifferenceStatus::over;
    default:
        return CashDifferenceStatus::short_;
    }
}

Money cashDifference(const Shift &shift, Money counted) { return money::subtract(counted, shift.expectedCash()); }

} // namespace kuvra
