// Clock stamp and sync scope texts: parsing refuses only with FormatError, and what parses
// writes back as the very same text.
#include "sync/errors.h"
#include "sync/hlc.h"
#include "sync/sync_scope.h"

#include <cstdlib>

using namespace kuvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        if (Hlc::parse(text).toString() != text)
            std::abort();
    } catch (const FormatError &) {
    }
    if (const auto scope = SyncScope::tryParse(text); scope && scope->toString() != text)
        std::abort();
    return 0;
}
