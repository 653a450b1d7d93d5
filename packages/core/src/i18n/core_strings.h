#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

struct CoreStrings {
    struct {
        Text back;
    } pageStack;
};

const StringTable<CoreStrings> &coreStrings();

} // namespace kuvra
