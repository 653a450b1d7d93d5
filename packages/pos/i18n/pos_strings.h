#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

// Every user text of the sales module, one node per screen or concern, in a fixed order. Each
// screen adds its texts to its own node.
struct PosStrings {
    // Words shared by many screens.
    struct {
        Text tryAgain;
        Text genericFailure;
        Text loadFailed;
        Text close;
        Text cancel;
        Text back;
        Text notes; // followed by one space and the optional mark
        Text optional;
        Text closingNotesHint;
        Text openingNotesHint;
        Text todayPrefix; // before the time of a shift that started today
        Text requiredMark; // after the label of a field that must be filled
    } common;
    struct {
        Text cashier;
        Text senior;
        Text manager;
        Text admin;
    } role;
    // Force-closing another cashier's shift.
    struct {
        Text forbidden;
        Text stillOpen; // %1: the cashier's name
        Text stillOpenMessage;
        Text forceClose;
        Text forceClosed; // %1: the cashier's name
        Text title;       // also the confirm button
        Text explanation; // %1: the cashier's name, %2: the till's name, %3: when the shift started
        Text supervisor;
        Text supervisorPlaceholder;
        Text optionSeparator; // between a supervisor's name and role
        Text pin;
    } terminal;
    // PIN sign-in.
    struct {
        Text invalid;
        Text locked; // %1: the time of day the lock ends
        Text signInDeclined;
        Text title;   // while no cashier is chosen
        Text titleOf; // %1: the chosen cashier's name
        Text chooseCashier;
        Text noCashiers;
        Text noCashiersHint;
        Text deleteKey; // the delete key of the pad, as assistive technology reads it
        Text checking;
        Text changeCashier;
    } pin;
    // Opening a shift, and the forms that resume or close the one still open.
    struct {
        Text terminalFull;
        Text checking;
        Text pleaseWait;
        Text resume; // title and button
        Text resumeSubtitle;
        Text closeAndNew;
        Text closeAndNewSubtitle;
        Text otherBranch;
        Text otherBranchSubtitle;
        Text open; // title and button
        Text openSubtitle;
        Text till;
        Text cashier;
        Text noCashier;
        Text terminalSeparator; // between the till's code and its branch
        Text branch;
        Text started;
        Text openingCash;
        Text transactions;
        Text transactionCount; // %1: the count
        Text totalSales;
        Text previousShift;
        Text stillOpen;
        Text stillOpenMessage;
        Text newShift;
        Text openingCashHint;
        Text openAtOtherBranch;
        Text openAtOtherBranchMessage; // %1: the other branch
        Text closePrevious;
        Text closePreviousMessage;
        Text expectedCash;
        Text actualCash;
        Text difference; // before the signed amount
        Text closeShift;
        Text closeAndContinue;
        Text closedForNewShift; // the note of a close with blank notes
    } session;
    // The register's header bar and its narrow layout's tabs.
    struct {
        Text noShift;
        Text shiftPrefix; // before the shift's duration
        Text orders;      // %1: the shift's transaction count
        Text refresh;
        Text exit;
        Text productsTab;
        Text cartTab;
    } header;
    // The long-shift reminder banner.
    struct {
        Text titlePrefix; // before the shift's duration
        Text message;
        Text closeShift;
        Text snooze;
    } reminder;
    // The product grid, its cards and the add-to-cart toasts.
    struct {
        Text searchHint;
        Text scanTooltip;
        Text clearSearch; // the clear button of the search field
        Text allCategories;
        Text emptyTitle;
        Text emptyMessage;
        Text outOfStock;
        Text lowStock; // %1: the units on hand
        Text added; // %1: the product's name
        Text addOutOfStock; // %1: the product's name
        Text stockLimit; // %1: the product's name, %2: the units on hand
        Text codeNotFound; // %1: the trimmed code
    } products;
    // The cart panel and its discount editors.
    struct {
        Text title;
        Text clear;
        Text emptyTitle;
        Text emptyMessage;
        Text subtotal;
        Text discount;
        Text tax; // %1: the tax percentage
        Text total;
        Text payPrefix; // before the total
        Text addDiscount;
        Text discountPrefix; // before the stored discount
        Text itemDiscount; // before " · " and the line's name
        Text amountHint;
        Text percent;
        Text fixed;
        Text removeDiscount;
        Text applyDiscount;
        Text lessOne; // the minus button of a line, as assistive technology reads it
        Text moreOne; // its plus button
        Text clearDiscount; // the clear button of the order discount
    } cart;
    // What covers the cart while no shift is open.
    struct {
        Text title;
        Text message;
        Text hint;
    } gate;
    // The device gate: a title per state of the registration, and a subtitle.
    struct {
        Text settingUp; // no registration yet
        Text enrolling; // subtitle while there is none and while it is unknown
        Text notEnrolled;
        Text ready;
        Text readySubtitle;
        Text waiting; // provisioning
        Text waitingSubtitle;
        Text deactivated;
        Text deactivatedSubtitle;
        Text retired;
        Text retiredSubtitle;
        Text notFound; // unbound
        Text notFoundSubtitle;
        Text codeLabel;
        Text checking;
        Text movesOn;
        Text unreachable;
    } device;
    struct {
        Text cash;
        Text card;
        Text qris;
        Text insufficientStock; // %1: the product's name, %2: units available, %3: units asked for
        Text title;
        Text amountDue;
        Text method;
        Text cashReceived;
        Text exactAmount;
        Text change;
        Text shortfall; // %1: the missing amount in rupiah
        Text qrisHint;
        Text cardHint;
        Text confirmQris;
        Text confirmCardPrefix; // before the card method's name
        Text confirmCash;
    } payment;
    // The overlay while a sale is being stored.
    struct {
        Text title;
        Text detail;
        Text warning;
    } processing;
    // The dialog of a sale that failed.
    struct {
        Text title;
    } failed;
    // The receipt of a stored sale.
    struct {
        Text title;
        Text numberPrefix;
        Text cashierPrefix;
        Text paidPrefix; // before the method's name
        Text paidSuffix; // after it
        Text change;
        Text print;
        Text noPrinter;
        Text newSale;
    } receipt;
    // Closing the signed-in cashier's shift.
    struct {
        Text title; // also the confirm button
        Text subtitle;
        Text summary;
        Text duration;
        Text orders;
        Text totalSales;
        Text breakdown;
        Text reconciliation;
        Text openingCash;
        Text cashPayments;
        Text expectedCash;
        Text closingCash;
        Text closingCashNote;
        Text difference;
        Text balanced;
        Text over;
        Text short_;
    } close;
    // Leaving the till.
    struct {
        Text title;
        Text messageWithShift;
        Text message;
        Text closeAndExit;
        Text exitOnly;
        Text exit;
    } exit;
};

// The Indonesian (base) and English forms; current() is the language set at start-up.
const StringTable<PosStrings> &posStrings();

} // namespace kuvra
