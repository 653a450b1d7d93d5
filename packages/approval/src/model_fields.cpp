/*
 * Holds the checks and conversions that the approval records share. On reading, Fields looks up
 * keys in one JSON object and turns them into strings, integers, times or nested objects, throwing
 * when a rule is broken. On writing, the value overloads turn members into JSON, with null for an
 * empty optional, and compact then removes the nulls. Null thus stands for absence in both
 * directions.
 */
#include "model_fields.h"

#include "sync/json_read.h"

namespace kuvra::model {
namespace {

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

QString qtext(const std::string &text) { return QString::fromStdString(text); }

} // namespace

// Keeps a reference and no copy, so the JSON must outlive the reader.
Fields::Fields(const Json &object) : object_(json::requireObject(object, "record")) {}

const Json *Fields::find(std::string_view key) const
{
    // A null pointer means the key is absent; a key that holds JSON null gives a pointer to that
    // null, so callers test for both.
    const auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

QString Fields::text(std::string_view key) const { return qtext(json::requireString(object_, key)); }

std::optional<QString> Fields::optionalText(std::string_view key) const
{
    const auto text = json::optionalString(object_, key);
    return text ? std::optional(qtext(*text)) : std::nullopt;
}

std::int64_t Fields::integer(std::string_view key) const { return json::requireInt(object_, key); }

std::optional<std::int64_t> Fields::optionalInteger(std::string_view key) const
{
    return json::optionalInt(object_, key);
}

std::int64_t Fields::integer(std::string_view key, std::int64_t fallback) const
{
    // Only a missing value is replaced; a 0 that was sent stays 0.
    return json::optionalInt(object_, key).value_or(fallback);
}

bool Fields::flag(std::string_view key, bool fallback) const
{
    return json::optionalBool(object_, key).value_or(fallback);
}

std::optional<Timestamp> Fields::timeValue(std::string_view key) const
{
    const auto text = json::optionalString(object_, key);
    if (!text)
        return std::nullopt;
    try {
        return parseIsoTime(*text);
    } catch (const FormatError &error) {
        // parseIsoTime sees only the text, so the key is added to the message here.
        throw FormatError("Field " + quoted(key) + ": " + error.message());
    }
}

Timestamp Fields::time(std::string_view key) const
{
    const auto time = timeValue(key);
    if (!time)
        throw TypeError("Missing field " + quoted(key));
    return *time;
}

std::optional<Timestamp> Fields::optionalTime(std::string_view key) const { return timeValue(key); }

std::optional<Json> Fields::object(std::string_view key) const
{
    const Json *value = find(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_object())
        throw TypeError("Field " + quoted(key) + " is not an object (" + json::kindName(*value) + ")");
    // Returns a copy whose content is not looked into.
    return *value;
}

Json Fields::requiredObject(std::string_view key) const
{
    const auto value = object(key);
    if (!value)
        throw TypeError("Missing field " + quoted(key));
    return *value;
}

const Json *Fields::listOf(std::string_view key) const
{
    const Json *list = find(key);
    if (!list || list->is_null())
        return nullptr;
    if (!list->is_array())
        throw TypeError("Field " + quoted(key) + " is not a list (" + json::kindName(*list) + ")");
    return list;
}

// The index must be below the list's size, since operator[] on a const list does not check it; the
// loop in list() keeps to that.
const Json &Fields::element(const Json &list, std::size_t index, std::string_view key)
{
    const Json &element = list[index];
    if (!element.is_object())
        throw TypeError("Element " + std::to_string(index) + " of " + quoted(key) + " is not an object ("
            + json::kindName(element) + ")");
    return element;
}

Json value(const QString &text) { return text.toStdString(); }

Json value(const std::optional<QString> &text) { return text ? value(*text) : Json(); }

Json value(const std::optional<std::int64_t> &number) { return number ? Json(*number) : Json(); }

Json value(Timestamp time) { return isoText(time); }

Json value(const std::optional<Timestamp> &time) { return time ? value(*time) : Json(); }

Json value(const std::optional<Json> &object) { return object.value_or(Json()); }

Json compact(Json object)
{
    for (auto it = object.begin(); it != object.end();) {
        // erase returns the iterator after the removed entry, so the loop advances by itself only
        // when nothing was removed. Only the top level is cleared: a null inside metadata stays.
        if (it->is_null())
            it = object.erase(it);
        else
            ++it;
    }
    return object;
}

} // namespace kuvra::model
