#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

struct ExpenseStrings {
    Text claims;
    Text newClaim;
    Text noClaims;
    Text receipt;
    Text cancel;
    Text unreachable;
    Text tryAgain;
    Text receiptIsPdf;
    Text receiptUnreadable;
    Text close;
    struct {
        Text paid;
        Text pending;
        Text approved;
        Text rejected;
        Text cancelled;
        Text expired;
        Text notSubmitted;
    } status;
    struct {
        Text amount;
        Text category;
        Text note;
        Text receiptPhoto;
        Text receiptAttached;
        Text send;
        // The suggested categories, joined by ",".
        Text categories;
        // The file type of the receipt photo's file dialog; %1 the file name patterns.
        Text images;
    } form;
    struct {
        Text everyonesClaims;
        // %1 how many claims, %2 their sum.
        Text toPay;
        Text markAsPaid;
        Text waitingForOwner;
    } admin;
};

const StringTable<ExpenseStrings> &expenseStrings();

} // namespace kuvra
