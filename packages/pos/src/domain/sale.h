#pragma once

#include "pos/domain/pos_cart_line.h"
#include "pos/domain/pos_payment.h"

#include <QDateTime>

namespace kuvra {

// A sale as handed to the store. clientSaleId is made on the till (a version 7 UUID); the stored
// sale takes it as its id, and a draft repeated with the same id gives the sale already stored.
struct SaleDraft {
    QString branchId;
    QString terminalId;
    QString shiftId;
    QString cashierId;
    QString cashierName;
    QList<PosCartLine> lines; // in cart order
    CartTotals totals;
    PosPayment payment;
    Discount orderDiscount;
    QString clientSaleId;

    bool operator==(const SaleDraft &) const = default;
    POS_WITH(BranchId, branchId)
    POS_WITH(TerminalId, terminalId)
    POS_WITH(ShiftId, shiftId)
    POS_WITH(CashierId, cashierId)
    POS_WITH(CashierName, cashierName)
    POS_WITH(Lines, lines)
    POS_WITH(Totals, totals)
    POS_WITH(Payment, payment)
    POS_WITH(OrderDiscount, orderDiscount)
    POS_WITH(ClientSaleId, clientSaleId)
};

// A stored sale: id is the draft's clientSaleId, number the receipt number the store gave.
struct Sale {
    QString id;
    QString number;
    QString branchId;
    QString terminalId;
    QString shiftId;
    QString cashierId;
    QString cashierName;
    QList<PosCartLine> lines; // in position order
    CartTotals totals;
    PosPayment payment;
    QDateTime createdAt;

    bool operator==(const Sale &) const = default;
    POS_WITH(Id, id)
    POS_WITH(Number, number)
    POS_WITH(BranchId, branchId)
    POS_WITH(TerminalId, terminalId)
    POS_WITH(ShiftId, shiftId)
    POS_WITH(CashierId, cashierId)
    POS_WITH(CashierName, cashierName)
    POS_WITH(Lines, lines)
    POS_WITH(Totals, totals)
    POS_WITH(Payment, payment)
    POS_WITH(CreatedAt, createdAt)
};

} // namespace kuvra
