/*
 * Converts moments to and from ISO-8601 text and formats them for the screen. Writing is in UTC
 * throughout, while reading accepts UTC, an offset or local wall time and brings each to
 * microseconds since the epoch. The display functions go another way: they cut the moment to
 * milliseconds, convert it to local time and leave the layout to the locale of the app's language.
 */
#include "moment.h"

#include "core/i18n/language.h"
#include "sync/errors.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace kuvra {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

QLocale appLocale()
{
    return QLocale(appLanguage() == Language::english ? QLocale::English : QLocale::Indonesian,
                   appLanguage() == Language::english ? QLocale::UnitedStates : QLocale::Indonesia);
}

// Floor, not truncation, keeps moments before 1970 in order: -1 microsecond becomes -1
// millisecond, not 0.
QDateTime localDateTime(Moment moment)
{
    const auto ms = std::chrono::floor<milliseconds>(moment.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

[[noreturn]] void notAMoment() { throw FormatError("Not a moment"); }

// An optional group that took no part in the match has length 0 and yields the fallback, so a date
// alone gets 0 for hour, minute and second.
int number(const QRegularExpressionMatch &match, int group, int fallback = 0)
{
    return match.capturedLength(group) == 0 ? fallback : match.captured(group).toInt();
}

} // namespace

Moment momentFromMs(std::int64_t msSinceEpoch) { return Moment(milliseconds(msSinceEpoch)); }

QString writeMoment(Moment moment)
{
    // Flooring to the day leaves a remainder that is never negative, even before 1970: -1
    // microsecond gives 1969-12-31 and 23:59:59.999999.
    const auto day = std::chrono::floor<std::chrono::days>(moment);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss<microseconds> time(moment - day);
    const auto micros = time.subseconds().count();
    QString text = QString::asprintf("%04d-%02u-%02uT%02d:%02d:%02d.%03d", int(date.year()), unsigned(date.month()),
                                     unsigned(date.day()), int(time.hours().count()), int(time.minutes().count()),
                                     int(time.seconds().count()), int(micros / 1000));
    // 4005 microseconds give ".004" above and "005" here; 4000 stop at ".004".
    if (micros % 1000 != 0)
        text += QString::asprintf("%03d", int(micros % 1000));
    return text + u'Z';
}

Moment parseMoment(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?)"
        R"((?:(Z)|([+-])(\d{2})(?::?(\d{2}))?)?$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        notAMoment();
    const QDate date(number(match, 1), number(match, 2), number(match, 3));
    const int hour = number(match, 4);
    const int minute = number(match, 5);
    const int second = number(match, 6);
    // The pattern checks digits only, so month 13, 30 February or hour 24 are turned away here.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        notAMoment();
    // Padded on the right, then cut to six digits: "5" becomes 500000 microseconds, and
    // "123456789" becomes 123456 with the rest dropped, not rounded.
    const QString fraction = (match.captured(7) + QStringLiteral("000000")).left(6);
    const microseconds subsecond(fraction.toLongLong());

    const bool utc = match.capturedLength(8) > 0;
    const bool offset = match.capturedLength(9) > 0;
    QDateTime wall(date, QTime(hour, minute, second), utc || offset ? Qt::UTC : Qt::LocalTime);
    if (!wall.isValid())
        notAMoment();
    std::int64_t ms = wall.toMSecsSinceEpoch();
    if (offset) {
        const int offsetHours = number(match, 10);
        const int offsetMinutes = number(match, 11);
        if (offsetHours > 23 || offsetMinutes > 59)
            notAMoment();
        // An offset ahead of UTC is subtracted: 08:00+07:00 is 420 minutes or 25,200,000 ms ahead,
        // which gives 01:00 UTC.
        const std::int64_t offsetMs = (offsetHours * 60 + offsetMinutes) * 60'000LL;
        ms += match.captured(9) == u"+" ? -offsetMs : offsetMs;
    }
    return momentFromMs(ms) + subsecond;
}

QString when(Moment moment)
{
    const QDateTime local = localDateTime(moment);
    const QLocale locale = appLocale();
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' + locale.toString(local.time(), QLocale::ShortFormat);
}

QString timeOfDay(Moment moment) { return appLocale().toString(localDateTime(moment).time(), QLocale::ShortFormat); }

} // namespace kuvra
