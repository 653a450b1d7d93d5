/*
 * Declares the texts grouped by where they belong; both language constants fill them by position.
 */
#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

struct CoreStrings {
    struct {
        Text back;
    } pageStack;
    struct {
        Text choose;
        Text cancel;
    } pickers;
};

const StringTable<CoreStrings> &coreStrings();

} // namespace kuvra
