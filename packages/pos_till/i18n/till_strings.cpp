#include "till_strings.h"

namespace kuvra {
namespace {

const TillStrings indonesian{
    "Kasir lama",
};

const TillStrings english{
    "Former cashier",
};

} // namespace

const StringTable<TillStrings> &tillStrings()
{
    static const StringTable<TillStrings> table(indonesian, english);
    return table;
}

} // namespace kuvra
