// Signatures from the key plug-in arrive as DER: any input gives 64 bytes or a FormatError.
#include "sync/crypto_util.h"
#include "sync/errors.h"

#include <cstdlib>

using namespace kuvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        if (derSignatureToRaw(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size))).size() != 64)
            std::abort();
    } catch (const FormatError &) {
    }
    return 0;
}
