#pragma once

#include <nlohmann/json.hpp>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kuvra::announcements {

// An ISO-8601 date-time text as an instant; nothing for anything else.
std::optional<QDateTime> parseMoment(const nlohmann::json &value);

// How the announcement screens write a moment, in local time and the table's language: the
// weekday, month and day without the year, then the time ("Mon, Mar 2 3:05 PM";
// "Sen, 2 Mar 15.05"). Empty for a value that is no date-time text.
QString postedOn(const nlohmann::json &value);
QString postedOn(const QDateTime &moment);

} // namespace kuvra::announcements
