// Received change batches and version vectors: refusals only by their typed errors, and whatever
// parses writes back to JSON that parses to the same value.
#include "sync/change.h"
#include "fuzz_support.h"
#include "sync/errors.h"
#include "sync/json_read.h"
#include "sync/version_vector.h"

#include <cstdlib>
#include <string_view>

using namespace kuvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto input = fuzz::jsonInput(data, size);
    if (!input)
        return 0;
    const json::Json &value = *input;
    fuzz::refusedOnlyByTypedErrors([&] {
        const ChangeBatch batch = ChangeBatch::fromJson(value);
        if (!(ChangeBatch::fromJson(batch.toJson()) == batch))
            std::abort();
        batch.signingBytes(); // may refuse integers beyond the canonical range, typed
    });
    fuzz::refusedOnlyByTypedErrors([&] {
        const VersionVector vector = VersionVector::fromJson(value);
        if (!(VersionVector::fromJson(vector.toJson()) == vector))
            std::abort();
    });
    return 0;
}
