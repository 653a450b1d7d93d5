#pragma once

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

// A day in the current language's medium date form ("Mar 5, 2026", "5 Mar 2026").
QString mediumDate(QDate day);

// A value of the Head's answer shown as it came: a text as it is, nothing for null, any other
// value in its JSON form.
QString shownText(const nlohmann::json &value);

// The member key of object, null when it is absent.
const nlohmann::json &member(const nlohmann::json &object, const char *key);

} // namespace kuvra
