#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <string>

namespace kuvra {

// The one byte form of a JSON value that is signed, hashed or compared: no whitespace, members
// ordered by the UTF-16 code units of their keys, integers only (within ±(2^53 - 1)), fixed
// string escapes. Fails with ArgumentError naming "value" for anything outside that model, and
// for lists and maps nested deeper than received JSON may be (json::maxDepth).
std::string canonicalJson(const nlohmann::json &value);
QByteArray canonicalJsonBytes(const nlohmann::json &value);

} // namespace kuvra
