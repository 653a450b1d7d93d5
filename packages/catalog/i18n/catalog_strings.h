#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

// Every user text of the catalog screens and the sales report, one node per screen. Texts that
// take values mark them %1, %2 in the order given in the comment.
struct CatalogStrings {
    Text title;           // the catalog page and the workspace section
    Text unreachable;     // a load failed; the screens go on trying
    Text tryAgain;
    Text approvalPending; // a write held for approval
    Text noBranches;      // the Head lists no branch
    Text branch;          // the branch picker, as assistive technology reads it; %1: branch name
    // The catalog page and its import from a file.
    struct {
        Text importFromFile;
        Text unreadable; // %1: the file's error
        Text confirmTitle;
        Text confirmProducts; // %1: product count, %2: branch name
        Text cashiersSkipped; // %1: cashier count
        Text cancel;
        Text import;
        Text imported; // %1: count
        Text alreadyImported;
        Text headTooOld;
        Text empty; // the products tab without products
    } importCatalog;
    // The products tab and its rows.
    struct {
        Text newProduct;
        Text search;
        Text stock; // %1: quantity
        Text inactive;
        Text edit;
        Text receiveStock;
        Text countStock;
        Text deactivate;
        Text activate;
        Text pricePrefix; // before the grouped price
    } products;
    // The product dialog.
    struct {
        Text newTitle;
        Text editTitle;
        Text name;
        Text price;
        Text barcode;
        Text sku;
        Text category;
        Text unit;
        Text openingStock; // %1: branch name
        Text required;
        Text cancel;
        Text save;
    } product;
    // The stock dialog.
    struct {
        Text receiveTitle; // %1: product name
        Text countTitle;   // %1: product name
        Text current;      // %1: branch name, %2: quantity
        Text received;
        Text counted;
        Text notANumber;
        Text notPositive;
        Text cancel;
        Text save;
    } stock;
    // The cashier panel on a person's page.
    struct {
        Text title;
        Text loading;
        Text inactive; // after " · "
        Text noBranch;
        Text notCashier;
        Text make;
        Text change;
    } personCashier;
    // The cashier dialog.
    struct {
        Text newTitle;
        Text editTitle;
        Text role;
        Text pin;
        Text newPin;
        Text pinHelp;
        Text keepPinHelp;
        Text pinInvalid;
        Text active;
        Text cancel;
        Text save;
    } cashier;
    struct {
        Text cashier;
        Text senior;
        Text manager;
        Text admin;
    } roles;
    struct {
        Text title; // also the workspace section's label
    } sales;
    // The sales report of one branch and day.
    struct {
        Text today;
        Text previousDay; // the day switcher's icon buttons, named for assistive technology
        Text nextDay;
        Text sales;
        Text transactionCount; // %1: count
        Text cash;
        Text card;
        Text qris;
        Text bestSellers;
        Text sold; // %1: quantity
        Text transactions;
        Text noSales;
        Text separator; // between the time, the cashier and the method of a sale
    } reports;
};

// The Indonesian (base) and English forms; current() is the language set at start-up.
const StringTable<CatalogStrings> &catalogStrings();

} // namespace kuvra
