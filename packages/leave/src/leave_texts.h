#pragma once

#include <nlohmann/json.hpp>
#include <QDate>
#include <QString>

#include <cstdint>

namespace kuvra::leave {

// A number of half days as a person reads it: 3 gives "1½", -1 gives "-½", 0 gives "0".
// Digits are never grouped.
QString halfDaysText(std::int64_t halfDays);

// The label of a request's status in the table's language. Only the exact texts "pending",
// "approved", "rejected", "cancelled" and "expired" have their own label.
QString statusLabel(const nlohmann::json &status);

// A calendar day as "YYYY-MM-DD", the year padded to at least four digits.
QString leaveDayText(QDate day);

// A value the Head sent, shown as text: a text as it is, nothing for null, any other JSON as
// written.
QString shownText(const nlohmann::json &value);

// The value at key, or null when the key is absent.
const nlohmann::json &valueAt(const nlohmann::json &object, const char *key);

// The person of a request: its "name", or its "person" when "name" is absent or null.
QString personOf(const nlohmann::json &request);

// The joining marks of rows: a middle dot and an en dash, each between blanks.
inline const QString dot = QStringLiteral(" \u00b7 ");
inline const QString dash = QStringLiteral(" \u2013 ");

} // namespace kuvra::leave
