#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <cstdint>
#include <string>
#include <string_view>

namespace kuvra {

// The one byte form of a JSON value that is signed, hashed or compared: no whitespace, members
// ordered by the UTF-16 code units of their keys, integers only (within ±(2^53 - 1)), fixed
// string escapes. Fails with ArgumentError naming "value" for anything outside that model, and
// for lists and maps nested deeper than received JSON may be (json::maxDepth).
std::string canonicalJson(const nlohmann::json &value);
QByteArray canonicalJsonBytes(const nlohmann::json &value);

// Appends the canonical form of one string (UTF-8), for writers that produce canonical text
// without building a JSON value first. ArgumentError as canonicalJson gives for the string.
void appendCanonicalString(std::string &out, std::string_view utf8);
// Appends an integer; ArgumentError "Integer out of safe range" as canonicalJson gives.
void appendCanonicalInteger(std::string &out, std::int64_t number);

} // namespace kuvra
