// Received change batches and version vectors: refusals only by their typed errors, and whatever
// parses writes back to JSON that parses to the same value.
#include "sync/change.h"
#include "sync/errors.h"
#include "sync/json_read.h"
#include "sync/version_vector.h"

#include <cstdlib>
#include <string_view>

using namespace kuvra;

namespace {

template<typename Parse>
void tryParse(Parse parse)
{
    try {
        parse();
    } catch (const TypeError &) {
    } catch (const FormatError &) {
    } catch (const ArgumentError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    json::Json value;
    try {
        value = json::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const FormatError &) {
        return 0;
    }
    tryParse([&] {
        const ChangeBatch batch = ChangeBatch::fromJson(value);
        if (!(ChangeBatch::fromJson(batch.toJson()) == batch))
            std::abort();
        batch.signingBytes(); // may refuse integers beyond the canonical range, typed
    });
    tryParse([&] {
        const VersionVector vector = VersionVector::fromJson(value);
        if (!(VersionVector::fromJson(vector.toJson()) == vector))
            std::abort();
    });
    return 0;
}
