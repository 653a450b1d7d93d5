#pragma once

#include "pos/domain/value_copy.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace kuvra {

struct Terminal {
    QString id;
    QString code;
    QString name;
    QString branchId;
    QString branchName;
    std::int64_t maxShifts = 1; // how many shifts may be open on it at once

    bool operator==(const Terminal &) const = default;
    POS_WITH(Id, id)
    POS_WITH(Code, code)
    POS_WITH(Name, name)
    POS_WITH(BranchId, branchId)
    POS_WITH(BranchName, branchName)
    POS_WITH(MaxShifts, maxShifts)
};

// An open shift as a terminal sees it.
struct TerminalOpenShift {
    QString shiftId;
    QString cashierId;
    QString cashierName;
    QDateTime openedAt;

    bool operator==(const TerminalOpenShift &) const = default;
    POS_WITH(ShiftId, shiftId)
    POS_WITH(CashierId, cashierId)
    POS_WITH(CashierName, cashierName)
    POS_WITH(OpenedAt, openedAt)
};

struct TerminalAvailability {
    Terminal terminal;
    QList<TerminalOpenShift> openShifts; // oldest first
    std::optional<QDateTime> lastActiveAt; // the latest sale or shift opening on the terminal

    // Whether the open shifts count as abandoned: never without open shifts; always when nothing
    // was ever recorded; otherwise when the last activity is more than staleAfter ago (exactly
    // staleAfter is not stale).
    bool isStaleAt(const QDateTime &now, std::chrono::milliseconds staleAfter) const;

    bool operator==(const TerminalAvailability &) const = default;
    POS_WITH(Terminal, terminal)
    POS_WITH(OpenShifts, openShifts)
    POS_WITH(LastActiveAt, lastActiveAt)
};

} // namespace kuvra
