// Received snapshots: refusals only by their typed errors; whatever parses writes back to JSON
// that parses to the same snapshot with the same identity.
#include "sync/errors.h"
#include "sync/json_read.h"
#include "sync/snapshot.h"

#include <cstdlib>
#include <string_view>

using namespace kuvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    json::Json value;
    try {
        value = json::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const FormatError &) {
        return 0;
    }
    try {
        const Snapshot snapshot = Snapshot::fromJson(value);
        const Snapshot again = Snapshot::fromJson(snapshot.toJson());
        if (!(again == snapshot) || again.id() != snapshot.id())
            std::abort();
        snapshot.newest();
        snapshot.signingBytes();
    } catch (const TypeError &) {
    } catch (const FormatError &) {
    } catch (const ArgumentError &) {
    }
    try {
        const SnapshotMark mark = SnapshotMark::fromJson(value);
        if (!(SnapshotMark::fromJson(mark.toJson()) == mark))
            std::abort();
    } catch (const TypeError &) {
    }
    return 0;
}
