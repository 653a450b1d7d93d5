/*
 * Reads ISO moments from JSON and writes them in local time for the app's language, without the
 * year.
 */
#include "posted_on.h"

#include "core/i18n/language.h"

#include <QLocale>

namespace kuvra::announcements {

std::optional<QDateTime> parseMoment(const nlohmann::json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const QDateTime moment = QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

// Anything unparsable gives an empty string, for which PostRow hides its subtitle.
QString postedOn(const nlohmann::json &value)
{
    const auto moment = parseMoment(value);
    return moment ? postedOn(*moment) : QString();
}

QString postedOn(const QDateTime &moment)
{
    // The patterns are fixed here rather than taken from the locale's short formats, whose
    // separators change between Qt versions.
    const QDateTime local = moment.toLocalTime();
    // At UTC+7, 2025-01-06T07:05:00Z reads "Mon, Jan 6 2:05 PM" in English and "Sen, 6 Jan 14.05"
    // in Indonesian.
    if (appLanguage() == Language::english) {
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        return english.toString(local, QStringLiteral("ddd, MMM d h:mm AP"));
    }
    const QLocale indonesian(QLocale::Indonesian, QLocale::Indonesia);
    return indonesian.toString(local, QStringLiteral("ddd, d MMM HH.mm"));
}

} // namespace kuvra::announcements
