#pragma once

#include "pos/domain/pos_enums.h"
#include "pos/domain/value_copy.h"

namespace kuvra {

struct Cashier {
    QString id;
    QString name;
    CashierRole role = CashierRole::cashier;

    bool operator==(const Cashier &) const = default;
    POS_WITH(Id, id)
    POS_WITH(Name, name)
    POS_WITH(Role, role)
};

// A cashier on a day's roster; the times are "HH:mm", "00:00" to "23:59".
struct ScheduledCashier {
    Cashier cashier;
    QString shiftName;
    QString startTime;
    QString endTime;

    bool operator==(const ScheduledCashier &) const = default;
    POS_WITH(Cashier, cashier)
    POS_WITH(ShiftName, shiftName)
    POS_WITH(StartTime, startTime)
    POS_WITH(EndTime, endTime)
};

} // namespace kuvra
