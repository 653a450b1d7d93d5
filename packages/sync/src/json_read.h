#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Reading received JSON. A field is taken only when its JSON kind is exactly the one asked for:
// an integer is never read from 1.0 or "1", a string never from a number. A missing or mistyped
// field fails with TypeError; text that is not JSON fails with FormatError.
namespace kuvra::json {

using Json = nlohmann::json;

// The deepest nesting of lists and maps that is read: far above any message of the protocol,
// and low enough that the recursive code which copies, compares, writes and frees values never
// runs out of stack on what a peer sent.
inline constexpr int maxDepth = 64;

// FormatError "JSON nested deeper than 64 levels" when text opens more than maxDepth lists and
// maps inside each other (outside strings). Cheap next to a parse; every parse of received or
// stored text runs it before building the value.
void requireShallow(std::string_view text);

// FormatError for text that is not JSON or nests too deep.
Json parse(std::string_view text);
Json parse(const QByteArray &text);

// The object itself must be a JSON object; TypeError otherwise.
const Json &requireObject(const Json &value, std::string_view what = "value");

const Json &requireField(const Json &object, std::string_view key);
std::string requireString(const Json &object, std::string_view key);
std::int64_t requireInt(const Json &object, std::string_view key);
bool requireBool(const Json &object, std::string_view key);
const Json &requireObjectField(const Json &object, std::string_view key);
const Json &requireArrayField(const Json &object, std::string_view key);

// Absent or null gives nothing; present with another kind is still a TypeError.
std::optional<std::string> optionalString(const Json &object, std::string_view key);
std::optional<std::int64_t> optionalInt(const Json &object, std::string_view key);
std::optional<bool> optionalBool(const Json &object, std::string_view key);

// Integer kinds only (signed or unsigned storage), within the signed 64-bit range.
bool isInteger(const Json &value);
std::optional<std::int64_t> asInt(const Json &value);

// The member key of object; null when object is no object or has no such member.
const Json &valueAt(const Json &object, std::string_view key);

// A value as a person reads it: a string as it is, null as nothing, anything else as its JSON.
QString shownText(const Json &value);

// The label paired with a text value among choices, else otherwise (also for a value that is no
// text): the Head's fixed words, such as a request's status, as a person reads them.
QString labelOf(const Json &value, std::initializer_list<std::pair<std::string_view, QString>> choices,
                const QString &otherwise);

// The name of a value's JSON kind, for messages ("string", "integer", "float", ...).
std::string kindName(const Json &value);

} // namespace kuvra::json
