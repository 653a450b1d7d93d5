#include "core_strings.h"

namespace kuvra {
namespace {

const CoreStrings indonesian{{"Kembali"}};
const CoreStrings english{{"Back"}};

} // namespace

const StringTable<CoreStrings> &coreStrings()
{
    static const StringTable<CoreStrings> table(indonesian, english);
    return table;
}

} // namespace kuvra
