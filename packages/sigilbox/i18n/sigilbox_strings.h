/*
 * Gives every language the same set of texts, grouped by where they show.
 */
#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

struct SigilboxStrings {
    struct {
        Text title;
        Text explanation;
        Text tryAgain;
    } screenLock;
};

const StringTable<SigilboxStrings> &sigilboxStrings();

} // namespace kuvra
