/*
 * Reads a branch's sales report from JSON and converts between ISO 8601 text and Qt dates.
 * parseIsoDateTime moves through the text from left to right and throws on whatever does not fit;
 * reportFromJson uses it for the report's day and for the time of each sale. dayToJson goes the
 * other way and writes the calendar date alone.
 */
#include "sales_report.h"

#include "sync/errors.h"
#include "sync/json_read.h"

#include <QTimeZone>

#include <array>

namespace kuvra {
namespace {

using Json = nlohmann::json;

QString textOf(const Json &object, std::string_view key)
{
    return QString::fromStdString(json::requireString(object, key));
}


// The count ASCII digits at text[at, at + count) as a number; -1 when one is missing or no digit.
int digits(QStringView text, qsizetype at, qsizetype count)
{
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

QDateTime parseIsoDateTime(const QString &text)
{
    // Declared to return a QDateTime although it only throws, so that each check can end in
    // "return refuse()".
    const auto refuse = [&]() -> QDateTime { throw FormatError("Not a date-time: " + text.toStdString()); };
    // Date: YYYY-MM-DD.
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), dayOfMonth = digits(text, 8, 2);
    // digits checks the length itself and gives -1 past the end, so the separators are indexed
    // only once the text is known to reach them. In "2025-3-05" the month reads "3-" and gives -1.
    if (year < 0 || month < 0 || dayOfMonth < 0 || text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return refuse();
    const QDate date(year, month, dayOfMonth);
    // Refuses days the calendar lacks, such as 30 February or month 13.
    if (!date.isValid())
        return refuse();
    if (text.size() == 10)
        return QDateTime(date, QTime(0, 0), Qt::LocalTime);

    // Time: THH:MM[:SS[.fraction]], then Z, ±HH:MM, ±HHMM or nothing.
    if (text[10] != u'T' && text[10] != u't' && text[10] != u' ')
        return refuse();
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2);
    if (hour < 0 || minute < 0 || text.size() < 16 || text[13] != u':')
        return refuse();
    // From here on, at is the index of the first character not yet read; 16 is just after HH:MM.
    qsizetype at = 16;
    int second = 0, msec = 0;
    if (at < text.size() && text[at] == u':') {
        second = digits(text, at + 1, 2);
        if (second < 0)
            return refuse();
        at += 3;
        if (at < text.size() && (text[at] == u'.' || text[at] == u',')) {
            // Steps over the point and finds the end of the digits. ".5" gives 500 and ".123456"
            // gives 123: missing places count as 0 and further ones are cut off, not rounded.
            qsizetype end = ++at;
            while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
                ++end;
            if (end == at)
                return refuse();
            // Milliseconds: the first three digits; the rest is finer than a date-time holds.
            for (qsizetype i = at; i < at + 3; ++i)
                msec = msec * 10 + (i < end ? text[i].unicode() - u'0' : 0);
            at = end;
        }
    }
    // QTime ends at 23:59:59.999, so 24:00 and a leap second written as 60 are refused.
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return refuse();
    if (at == text.size())
        return QDateTime(date, time, Qt::LocalTime);
    if ((text[at] == u'Z' || text[at] == u'z') && at + 1 == text.size())
        return QDateTime(date, time, Qt::UTC);
    if (text[at] != u'+' && text[at] != u'-')
        return refuse();
    const int sign = text[at] == u'-' ? -1 : 1;
    const int offsetHours = digits(text, at + 1, 2);
    qsizetype minutesAt = at + 3;
    if (minutesAt < text.size() && text[minutesAt] == u':')
        ++minutesAt;
    // The minutes are required, so "+07" alone is refused, and so is anything after them. "-07:30"
    // gives -(7 * 3600 + 30 * 60) = -27000 seconds.
    const int offsetMinutes = digits(text, minutesAt, 2);
    if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59
        || minutesAt + 2 != text.size())
        return refuse();
    const int offset = sign * (offsetHours * 3600 + offsetMinutes * 60);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

SalesReport reportFromJson(const Json &object)
{
    json::requireObject(object, "report");
    SalesReport report;
    report.branchId = textOf(object, "branchId");
    // Kept in the offset it was written with, unlike the sale times below. Midnight at +07:00
    // turned into UTC would be 17:00 of the day before, and the report would show the wrong date.
    report.day = parseIsoDateTime(textOf(object, "day"));
    report.saleCount = json::requireInt(object, "saleCount");
    report.total = json::requireInt(object, "total");

    const Json &byMethod = json::requireObjectField(object, "byMethod");
    static const std::array<std::string_view, 3> shown{"cash", "card", "qris"};
    // These three methods must be integers when present, and may be absent. For other methods the
    // loop below keeps integers and passes over the rest, so an unfamiliar entry does not fail the
    // report.
    for (const std::string_view method : shown) {
        const auto it = byMethod.find(method);
        if (it != byMethod.end() && !json::isInteger(*it))
            throw TypeError("\"byMethod\" of \"" + std::string(method) + "\" is not an integer ("
                            + json::kindName(*it) + ")");
    }
    for (const auto &[method, amount] : byMethod.items()) {
        if (const auto value = json::asInt(amount))
            report.byMethod.insert(QString::fromStdString(method), *value);
    }

    const Json &topProducts = json::requireArrayField(object, "topProducts");
    report.topProducts.reserve(qsizetype(topProducts.size()));
    for (const Json &entry : topProducts) {
        json::requireObject(entry, "best seller");
        report.topProducts.append({textOf(entry, "name"), json::requireInt(entry, "qty")});
    }

    const Json &sales = json::requireArrayField(object, "sales");
    report.sales.reserve(qsizetype(sales.size()));
    for (const Json &entry : sales) {
        json::requireObject(entry, "sale");
        SaleSummary sale;
        sale.number = textOf(entry, "number");
        // Whatever offset the sale was written with, it is held in the device's local time.
        sale.at = parseIsoDateTime(textOf(entry, "at")).toLocalTime();
        sale.cashierName = textOf(entry, "cashierName");
        sale.method = textOf(entry, "method");
        sale.total = json::requireInt(entry, "total");
        report.sales.append(std::move(sale));
    }
    return report;
}

QString dayToJson(QDate day)
{
    const int year = day.year();
    // The sign is written apart so that the width of 4 counts digits only: year 45 gives "0045"
    // and year -45 gives "-0045".
    QString text = year < 0 ? QStringLiteral("-") : QString();
    text += QStringLiteral("%1-%2-%3")
                .arg(std::abs(year), 4, 10, QLatin1Char('0'))
                .arg(day.month(), 2, 10, QLatin1Char('0'))
                .arg(day.day(), 2, 10, QLatin1Char('0'));
    return text;
}

// Takes the date in the value's own zone without converting, so a day read with an offset is
// written back as the same day.
QString dayToJson(const QDateTime &day) { return dayToJson(day.date()); }

} // namespace kuvra
