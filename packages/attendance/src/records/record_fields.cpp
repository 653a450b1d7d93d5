/*
 * Wraps the JSON readers so that records get QString and Moment values, with UTF-8 converted on
 * the way, and writes optional values back as JSON.
 */
#include "record_fields.h"

#include "sync/json_read.h"

namespace kuvra::records {

QString text(const nlohmann::json &object, std::string_view key)
{
    return QString::fromStdString(json::requireString(object, key));
}

std::optional<QString> optionalText(const nlohmann::json &object, std::string_view key)
{
    const std::optional<std::string> value = json::optionalString(object, key);
    return value ? std::optional<QString>(QString::fromStdString(*value)) : std::nullopt;
}

Moment moment(const nlohmann::json &object, std::string_view key) { return parseMoment(text(object, key)); }

nlohmann::ordered_json orNull(const std::optional<QString> &value)
{
    // A default-constructed JSON value is null, which keeps the key present in the written object
    // when there is no value.
    return value ? nlohmann::ordered_json(value->toStdString()) : nlohmann::ordered_json();
}

nlohmann::ordered_json orNull(const std::optional<std::int64_t> &value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

} // namespace kuvra::records
