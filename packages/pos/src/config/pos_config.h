#pragma once

#include "pos/domain/money.h"
#include "pos/domain/pos_enums.h"

#include <QList>
#include <QString>

#include <chrono>

namespace kuvra {

// The till's configuration, fixed for the whole run: the till's start-up builds it once. The
// defaults are the values every till uses; the branch, terminal and receipt texts come from the
// enrolment and the language.
struct PosConfig {
    QString branchId;
    QString branchName; // "" when the enrolment names none
    QString terminalId;
    QString terminalName;
    std::int64_t taxPercent = 11;
    // The payment dialog's choices in this order; the first is selected when it opens without one.
    QList<PosPaymentMethod> paymentMethods{PosPaymentMethod::cash, PosPaymentMethod::card, PosPaymentMethod::qris};
    int pinLength = 4;
    // When other cashiers' open shifts on this terminal count as abandoned.
    std::chrono::milliseconds staleAfter = std::chrono::hours(12);
    std::chrono::milliseconds shiftReminderAfter = std::chrono::hours(9);
    std::chrono::milliseconds reminderSnooze = std::chrono::hours(1);
    // A product card marks 1 to this many units on hand as low stock.
    std::int64_t lowStockThreshold = 10;
    // The largest amount an amount field accepts.
    Money maxAmount = 100'000'000'000;
    QString receiptHeader; // the company's name, or ""
    QString receiptFooter;

    bool operator==(const PosConfig &) const = default;
};

} // namespace kuvra
