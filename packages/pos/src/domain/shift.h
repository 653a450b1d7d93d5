#pragma once

#include "pos/domain/money.h"
#include "pos/domain/pos_enums.h"
#include "pos/domain/value_copy.h"

#include <QDateTime>

#include <chrono>
#include <optional>

namespace kuvra {

// A cashier's shift with its running totals. Moments are local times.
struct Shift {
    QString id;
    QString branchId;
    QString terminalId;
    QString cashierId;
    QString cashierName;
    QDateTime openedAt;
    Money openingCash = 0;
    ShiftStatus status = ShiftStatus::open;
    std::optional<QString> branchName;
    std::optional<QString> openingNotes;
    std::optional<QDateTime> closedAt;
    std::optional<Money> closingCash;
    std::optional<QString> closingNotes;
    std::int64_t totalTransactions = 0;
    Money totalSales = 0;
    Money cashSales = 0;
    Money cardSales = 0;
    Money qrisSales = 0;

    // The shift with one more sale of total paid by method.
    Shift recordSale(PosPaymentMethod method, Money total) const;
    // Closing minus opening for a closed shift, else now minus opening.
    std::chrono::milliseconds durationAt(const QDateTime &now) const;
    // What the drawer should hold: the opening cash plus the cash takings.
    Money expectedCash() const;

    bool operator==(const Shift &) const = default;
    POS_WITH(Id, id)
    POS_WITH(BranchId, branchId)
    POS_WITH(TerminalId, terminalId)
    POS_WITH(CashierId, cashierId)
    POS_WITH(CashierName, cashierName)
    POS_WITH(OpenedAt, openedAt)
    POS_WITH(OpeningCash, openingCash)
    POS_WITH(Status, status)
    POS_WITH(BranchName, branchName)
    POS_WITH(OpeningNotes, openingNotes)
    POS_WITH(ClosedAt, closedAt)
    POS_WITH(ClosingCash, closingCash)
    POS_WITH(ClosingNotes, closingNotes)
    POS_WITH(TotalTransactions, totalTransactions)
    POS_WITH(TotalSales, totalSales)
    POS_WITH(CashSales, cashSales)
    POS_WITH(CardSales, cardSales)
    POS_WITH(QrisSales, qrisSales)
};

// Whole minutes (a negative duration counts as none) as "45m", "2j" or "2j 5m", in both
// languages.
QString formatShiftDuration(std::chrono::milliseconds duration);

// The counted cash against the shift's expected cash.
CashDifferenceStatus cashDifferenceStatus(const Shift &shift, Money counted);
// Counted less expected: positive when there is more cash than expected.
Money cashDifference(const Shift &shift, Money counted);

} // namespace kuvra
