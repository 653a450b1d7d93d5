// Our canonical writer against nlohmann's own dump() of the same value. The writer sorts keys by
// UTF-16 code units and escapes strictly, and should still cost no more than dump().
#include "sync/canonical_json.h"

#include <benchmark/benchmark.h>

namespace {

nlohmann::json mixedObject()
{
    nlohmann::json object = nlohmann::json::object();
    for (int i = 0; i < 1000; ++i) {
        const std::string key = "member-" + std::to_string(i * 7919 % 1000);
        switch (i % 5) {
        case 0: object[key] = i * 1234567; break;
        case 1: object[key] = "text value with \"quotes\" and caf\xC3\xA9 " + std::to_string(i); break;
        case 2: object[key] = (i % 2) == 0; break;
        case 3: object[key] = nullptr; break;
        default: object[key] = nlohmann::json{{"id", i}, {"tags", {"a", "b"}}}; break;
        }
    }
    return object;
}

void canonicalJsonBytesOfMixedObject(benchmark::State &state)
{
    const auto value = mixedObject();
    for (auto _ : state)
        benchmark::DoNotOptimize(kuvra::canonicalJsonBytes(value));
}

void nlohmannDumpOfMixedObject(benchmark::State &state)
{
    const auto value = mixedObject();
    for (auto _ : state)
        benchmark::DoNotOptimize(value.dump());
}

} // namespace

BENCHMARK(nlohmannDumpOfMixedObject);
BENCHMARK(canonicalJsonBytesOfMixedObject);
