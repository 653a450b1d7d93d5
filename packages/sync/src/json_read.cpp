/*
 * Reads JSON strictly: the text is checked for depth, parsed, and its fields are handed out when
 * their kind fits. The require and optional readers reach a member through find(), which insists
 * on an object; the required ones fail on absence, the optional ones return nothing, and both
 * report a wrong kind through wrongKind(). asInt() decides for all of them what an integer is.
 * valueAt() and labelOf() are lenient and answer a mismatch with a fallback.
 */
#include "json_read.h"

#include "errors.h"

#include <limits>

namespace kuvra::json {
namespace {

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

// A null pointer means the member is absent; a member holding JSON null gives a pointer to that
// value. The pointer leads into object and must not outlive it.
const Json *find(const Json &object, std::string_view key)
{
    requireObject(object);
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Names the kind found and not the value, as in: Field "v" is not an integer (float).
[[noreturn]] void wrongKind(std::string_view key, const char *wanted, const Json &found)
{
    throw TypeError("Field " + quoted(key) + " is not " + wanted + " (" + kindName(found) + ")");
}

} // namespace

// Works with a counter instead of recursion, so its own stack use does not grow with the nesting.
// Sixty-four open brackets pass and the 65th throws.
void requireShallow(std::string_view text)
{
    // Brackets outside strings are exactly the structure of valid JSON; for text that is not
    // JSON the count may be off, but the parser refuses such text anyway.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Steps over the escaped character, so an escaped quote does not end the string and
            // brackets after it stay uncounted. A backslash at the very end just ends the loop.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                throw FormatError("JSON nested deeper than " + std::to_string(maxDepth) + " levels");
            break;
        case ']':
        case '}':
            // A stray closing bracket must not push the count below zero, or as many later opening
            // ones would go uncounted.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
}

Json parse(std::string_view text)
{
    requireShallow(text);
    // No exceptions from the parser itself: its error becomes our FormatError.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        throw FormatError("Not JSON");
    return value;
}

// Passes the size along, so a zero byte inside the data does not cut the text short.
Json parse(const QByteArray &text) { return parse(std::string_view(text.constData(), text.size())); }

const Json &requireObject(const Json &value, std::string_view what)
{
    if (!value.is_object())
        throw TypeError(std::string(what) + " is not an object (" + kindName(value) + ")");
    return value;
}

// A member that is JSON null counts as present here, so the typed readers report it as a wrong
// kind, not as missing.
const Json &requireField(const Json &object, std::string_view key)
{
    const Json *value = find(object, key);
    if (!value)
        throw TypeError("Missing field " + quoted(key));
    return *value;
}

std::string requireString(const Json &object, std::string_view key)
{
    const Json &value = requireField(object, key);
    if (!value.is_string())
        wrongKind(key, "a string", value);
    return value.get<std::string>();
}

std::int64_t requireInt(const Json &object, std::string_view key)
{
    const Json &value = requireField(object, key);
    const auto number = asInt(value);
    if (!number)
        wrongKind(key, "an integer", value);
    return *number;
}

bool requireBool(const Json &object, std::string_view key)
{
    const Json &value = requireField(object, key);
    if (!value.is_boolean())
        wrongKind(key, "a boolean", value);
    return value.get<bool>();
}

// The reference leads into object, so it is valid only while object lives unchanged;
// requireArrayField() works the same way.
const Json &requireObjectField(const Json &object, std::string_view key)
{
    const Json &value = requireField(object, key);
    if (!value.is_object())
        wrongKind(key, "an object", value);
    return value;
}

const Json &requireArrayField(const Json &object, std::string_view key)
{
    const Json &value = requireField(object, key);
    if (!value.is_array())
        wrongKind(key, "a list", value);
    return value;
}

// Null is tested before the kind, so a peer may send null or leave the member out with the same
// effect.
std::optional<std::string> optionalString(const Json &object, std::string_view key)
{
    const Json *value = find(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        wrongKind(key, "a string", *value);
    return value->get<std::string>();
}

std::optional<std::int64_t> optionalInt(const Json &object, std::string_view key)
{
    const Json *value = find(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    const auto number = asInt(*value);
    if (!number)
        wrongKind(key, "an integer", *value);
    return number;
}

std::optional<bool> optionalBool(const Json &object, std::string_view key)
{
    const Json *value = find(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_boolean())
        wrongKind(key, "a boolean", *value);
    return value->get<bool>();
}

bool isInteger(const Json &value) { return asInt(value).has_value(); }

// The parser stores 5 as unsigned and -5 as signed, and is_number_integer() is true for both,
// hence the extra test. Unsigned values are compared before the cast: 9223372036854775807 passes,
// while 9223372036854775808 would not fit and gives nothing.
std::optional<std::int64_t> asInt(const Json &value)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(unsignedValue);
    }
    return std::nullopt;
}

// Signed and unsigned storage share one name, since the difference is the parser's and not visible
// in the JSON text.
std::string kindName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "float";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "list";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "binary";
    case Json::value_t::discarded: return "discarded";
    }
    return "unknown";
}

const Json &valueAt(const Json &object, std::string_view key)
{
    // Static, so the reference returned for a missing member stays valid after the call. Callers
    // cannot tell a missing member from one that is null.
    static const Json none;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// A string is taken out directly because dump() would add quotes and escapes; the number 42
// becomes "42".
QString shownText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}

QString labelOf(const Json &value, std::initializer_list<std::pair<std::string_view, QString>> choices,
                const QString &otherwise)
{
    if (!value.is_string())
        return otherwise;
    const std::string &text = value.get_ref<const std::string &>();
    // Words must match exactly, case included, and the first match wins.
    for (const auto &[word, label] : choices) {
        if (text == word)
            return label;
    }
    return otherwise;
}

} // namespace kuvra::json
