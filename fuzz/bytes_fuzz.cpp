// Every text decoder must either return bytes that encode back to the same text, or refuse with
// FormatError; nothing else may escape.
#include "sync/bytes.h"
#include "sync/errors.h"

#include <cstdlib>
#include <string_view>

using namespace kuvra;

template<typename Decode, typename Encode>
static void roundTrip(std::string_view text, Decode decode, Encode encode)
{
    QByteArray decoded;
    try {
        decoded = decode(text);
    } catch (const FormatError &) {
        return;
    }
    if (encode(decoded) != bytes::fromStdString(text))
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    roundTrip(text, bytes::fromBase64, bytes::toBase64);
    roundTrip(text, bytes::fromBase64Url, bytes::toBase64Url);
    roundTrip(text, bytes::fromBase64UrlUnpadded, bytes::toBase64UrlUnpadded);
    try {
        const QByteArray decoded = bytes::fromHex(text);
        if (bytes::toHex(decoded) != bytes::fromStdString(text).toLower())
            std::abort();
    } catch (const FormatError &) {
    }
    return 0;
}
