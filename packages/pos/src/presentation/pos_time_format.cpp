/*
 * Formats moments for the sales screens after converting them to local time.
 */
#include "pos/presentation/pos_time_format.h"

#include "pos_strings.h"

#include <QLocale>

namespace kuvra {
namespace {

QLocale appLocale()
{
    return appLanguage() == Language::english ? QLocale(QStringLiteral("en")) : QLocale(QStringLiteral("id"));
}

} // namespace

QString formatClockTime(const QDateTime &time)
{
    // The C locale keeps the digits and the dot the same in both app languages.
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("HH.mm"));
}

QString formatShiftStart(const QDateTime &start, const QDateTime &now)
{
    const QDateTime localStart = start.toLocalTime();
    const QString time = formatClockTime(localStart);
    // Calendar days are compared, not elapsed time: a start at 23.50 seen at 00.10 already shows
    // its date.
    if (localStart.date() == now.toLocalTime().date())
        return posStrings().current().common.todayPrefix + time;
    return appLocale().toString(localStart.date(), QStringLiteral("d MMM")) + QStringLiteral(", ") + time;
}

} // namespace kuvra
