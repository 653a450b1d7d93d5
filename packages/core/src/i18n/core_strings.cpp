/*
 * Holds the texts in both languages and hands out one table that refers to these constants.
 */
#include "core_strings.h"

namespace kuvra {
namespace {

const CoreStrings indonesian{{"Kembali"}, {"Pilih", "Batal"}};
const CoreStrings english{{"Back"}, {"Choose", "Cancel"}};

} // namespace

const StringTable<CoreStrings> &coreStrings()
{
    static const StringTable<CoreStrings> table(indonesian, english);
    return table;
}

} // namespace kuvra
