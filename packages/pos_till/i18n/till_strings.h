#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

// The till's own texts.
struct TillStrings {
    // Shown for a cashier whose record is no longer on the till (a shift or sale keeps the id).
    Text formerCashier;
    // The word before the number in a new terminal's name ("Kasir 482").
    Text tillLabel;

    // The screen that links a new till to its company's Head.
    struct {
        Text appTitle;
        Text title;
        Text explanation;
        Text scan;
        Text fieldLabel;
        Text connect;
        Text notATill;
        Text notACode;
        Text refused;
        Text unreachable;
    } enrol;

    // The camera screen.
    struct {
        Text title;
        Text flash;
        Text switchCamera;
        Text back; // the back arrow, as assistive technology reads it
        Text noCamera; // in place of the picture on a computer without a camera
    } scan;

    // The screen shown while the company moves to a new key.
    struct {
        Text title;
        Text explanation;
        Text allSent;
        // %1 is the number of records.
        Text unsent;
        Text notSynced;
        Text sync;
        Text leave;
        Text dialogTitle;
        Text dialogText;
        Text dialogCancel;
        Text dialogConfirm;
    } rejoin;

    struct {
        // Shown before a cashier signs in, when the till asks for the terms.
        Text intro;
    } terms;
};

const StringTable<TillStrings> &tillStrings();

} // namespace kuvra
