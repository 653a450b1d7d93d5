#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

// The texts of the app's own screens and of the till's wiring.
struct AppStrings {
    Text appTitle;


    // Shown in place of the app when it could not start.
    struct {
        Text title;
    } startFailed;

    struct {
        Text reEnrol;
        Text receiptFooter;
    } till;
};

const StringTable<AppStrings> &appStrings();

} // namespace kuvra
