#pragma once

#include <utility>

// Inside a value type, after its fields: declares withName(value), a copy of the value with that
// one field replaced. Values change only through such copies, never in place where they are
// shared.
#define POS_WITH(Name, field)                                                    \
    [[nodiscard]] auto with##Name(decltype(field) value) const                   \
    {                                                                            \
        auto copy = *this;                                                       \
        copy.field = std::move(value);                                           \
        return copy;                                                             \
    }
