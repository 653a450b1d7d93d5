#pragma once

// Field readers and writers shared by the attendance records (not part of the package's API).
#include "attendance/records/moment.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <string_view>

namespace kuvra::records {

// Required text; TypeError when missing or not a string.
QString text(const nlohmann::json &object, std::string_view key);
// Text, or none when missing or null; TypeError for another kind.
std::optional<QString> optionalText(const nlohmann::json &object, std::string_view key);
// Required moment text; TypeError when missing or not a string, FormatError when it does not parse.
Moment moment(const nlohmann::json &object, std::string_view key);

nlohmann::ordered_json orNull(const std::optional<QString> &value);
nlohmann::ordered_json orNull(const std::optional<std::int64_t> &value);

} // namespace kuvra::records
