#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

// The till's own texts.
struct TillStrings {
    // Shown for a cashier whose record is no longer on the till (a shift or sale keeps the id).
    Text formerCashier;
    // The word before the number in a new terminal's name ("Kasir 482").
    Text tillLabel;
};

const StringTable<TillStrings> &tillStrings();

} // namespace kuvra
