#include "request_texts.h"

#include "attendance_strings.h"

#include "core/i18n/language.h"

#include <QLocale>

namespace kuvra {

QString requestStatusLabel(const nlohmann::json &status)
{
    const auto &labels = attendanceStrings().current().requests.status;
    if (!status.is_string())
        return labels.failed;
    const std::string &value = status.get_ref<const std::string &>();
    if (value == "pending")
        return labels.pending;
    if (value == "approved")
        return labels.approved;
    if (value == "rejected")
        return labels.rejected;
    if (value == "cancelled")
        return labels.cancelled;
    if (value == "expired")
        return labels.expired;
    return labels.failed;
}

QString dayText(QDate day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

QString mediumDate(QDate day)
{
    if (appLanguage() == Language::english)
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("MMM d, yyyy"));
    return QLocale(QLocale::Indonesian, QLocale::Indonesia).toString(day, QStringLiteral("d MMM yyyy"));
}

QString shownText(const nlohmann::json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}

const nlohmann::json &member(const nlohmann::json &object, const char *key)
{
    static const nlohmann::json none;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

} // namespace kuvra
