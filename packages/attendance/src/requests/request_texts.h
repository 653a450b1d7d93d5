#pragma once

#include "core/i18n/language.h"
#include "sync/json_read.h"

#include <nlohmann/json.hpp>
#include <QDate>
#include <QString>

// The small texts the request and report pages share.
namespace kuvra {

// Code points of the icon font used by the request and report pages.
namespace requestIcons {
inline constexpr char16_t editCalendar = 0xE742;
inline constexpr char16_t moreTime = 0xEA5D;
inline constexpr char16_t add = 0xE145;
inline constexpr char16_t schedule = 0xE8B5;
inline constexpr char16_t calendar = 0xE935;
inline constexpr char16_t dateRange = 0xE916;
inline constexpr char16_t download = 0xE2C4;
} // namespace requestIcons

inline const QString separatorDot = QStringLiteral(" · ");
inline const QString separatorDash = QStringLiteral(" – ");

// The label of a request's state; anything not known, a missing state included (null), reads
// "Couldn't be submitted".
QString requestStatusLabel(const nlohmann::json &status);

// A local calendar day as the Head takes days: "YYYY-MM-DD".
QString dayText(QDate day);

using json::shownText;

} // namespace kuvra
