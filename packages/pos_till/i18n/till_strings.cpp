#include "till_strings.h"

namespace kuvra {
namespace {

const TillStrings indonesian{
    "Kasir lama",
    "Kasir",
};

const TillStrings english{
    "Former cashier",
    "Till",
};

} // namespace

const StringTable<TillStrings> &tillStrings()
{
    static const StringTable<TillStrings> table(indonesian, english);
    return table;
}

} // namespace kuvra
