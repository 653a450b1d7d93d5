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
    // Opening a shift.
    struct {
        Text terminalFull;
    } session;
    struct {
    } header;
    struct {
    } reminder;
    // The product grid, its cards and the add-to-cart toasts.
    struct {
        Text searchHint;
        Text scanTooltip;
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
    struct {
    } receipt;
    struct {
    } close;
    struct {
    } exit;
};

// The Indonesian (base) and English forms; current() is the language set at start-up.
const StringTable<PosStrings> &posStrings();

} // namespace kuvra
