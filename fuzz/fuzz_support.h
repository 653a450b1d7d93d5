#pragma once

// What every fuzz target of received JSON shares: turning the input into JSON, and running a
// parse whose only allowed refusals are the engine's typed errors.
#include "sync/errors.h"
#include "sync/json_read.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kuvra::fuzz {

inline std::optional<json::Json> jsonInput(const uint8_t *data, size_t size)
{
    try {
        return json::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

template<typename Parse>
void refusedOnlyByTypedErrors(Parse parse)
{
    try {
        parse();
    } catch (const TypeError &) {
    } catch (const FormatError &) {
    } catch (const ArgumentError &) {
    }
}

} // namespace kuvra::fuzz
