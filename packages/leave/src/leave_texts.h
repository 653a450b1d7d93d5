#pragma once

#include "sync/json_read.h"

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

using json::shownText;
using json::valueAt;

// The person of a request: its "name", or its "person" when "name" is absent or null.
QString personOf(const nlohmann::json &request);

// The joining marks of rows: a middle dot and an en dash, each between blanks.
inline const QString dot = QStringLiteral(" \u00b7 ");
inline const QString dash = QStringLiteral(" \u2013 ");

} // namespace kuvra::leave
