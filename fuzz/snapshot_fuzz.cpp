// Received snapshots: refusals only by their typed errors; whatever parses writes back to JSON
// that parses to the same snapshot with the same identity.
#include "fuzz_support.h"
#include "sync/errors.h"
#include "sync/json_read.h"
#include "sync/snapshot.h"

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
        const Snapshot snapshot = Snapshot::fromJson(value);
        const Snapshot again = Snapshot::fromJson(snapshot.toJson());
        if (!(again == snapshot) || again.id() != snapshot.id())
            std::abort();
        snapshot.newest();
        snapshot.signingBytes();
    });
    try {
        const SnapshotMark mark = SnapshotMark::fromJson(value);
        if (!(SnapshotMark::fromJson(mark.toJson()) == mark))
            std::abort();
    } catch (const TypeError &) {
    }
    return 0;
}
