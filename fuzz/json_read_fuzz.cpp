// Received JSON: parsing, the exact-kind field readers and the canonical writer may refuse, but
// only with their typed errors, and canonical output must parse back to the same canonical form.
#include "sync/canonical_json.h"
#include "sync/errors.h"
#include "sync/json_read.h"

#include <cstdlib>
#include <string_view>

using namespace kuvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    json::Json value;
    try {
        value = json::parse(text);
    } catch (const FormatError &) {
        return 0;
    }
    if (value.is_object()) {
        for (const char *key : {"t", "id", "a", "from", "n"}) {
            try { json::requireString(value, key); } catch (const TypeError &) {}
            try { json::requireInt(value, key); } catch (const TypeError &) {}
            try { json::requireBool(value, key); } catch (const TypeError &) {}
            try { json::optionalString(value, key); } catch (const TypeError &) {}
            try { json::requireObjectField(value, key); } catch (const TypeError &) {}
            try { json::requireArrayField(value, key); } catch (const TypeError &) {}
        }
    }
    try {
        const std::string canonical = canonicalJson(value);
        if (canonicalJson(json::parse(canonical)) != canonical)
            std::abort();
    } catch (const ArgumentError &) {
    }
    return 0;
}
