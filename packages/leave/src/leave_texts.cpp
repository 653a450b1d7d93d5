/*
 * Turns the values of leave requests into the texts that rows show; the status labels follow the
 * current language.
 */
#include "leave_texts.h"

#include "leave_strings.h"

#include "sync/json_read.h"

namespace kuvra::leave {

QString halfDaysText(std::int64_t halfDays)
{
    // The magnitude as unsigned, so that the lowest int64 has one too.
    const bool negative = halfDays < 0;
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(halfDays) : std::uint64_t(halfDays);
    const std::uint64_t whole = magnitude / 2;
    const bool half = magnitude % 2 == 1;
    QString text = negative ? QStringLiteral("-") : QString();
    // Without whole days the half sign stands alone, not after a 0. Otherwise both are joined: -5
    // has magnitude 5, so 2 whole days and a half, giving "-2½".
    if (whole == 0)
        return text + (half ? QStringLiteral("\u00bd") : QStringLiteral("0"));
    text += QString::number(whole);
    if (half)
        text += QStringLiteral("\u00bd");
    return text;
}

QString statusLabel(const nlohmann::json &status)
{
    const auto &labels = leaveStrings().current().status;
    // notSubmitted is the label for whatever matches none of the five.
    return json::labelOf(status,
                         {{"pending", labels.pending}, {"approved", labels.approved}, {"rejected", labels.rejected},
                          {"cancelled", labels.cancelled}, {"expired", labels.expired}},
                         labels.notSubmitted);
}

QString leaveDayText(QDate day)
{
    // Plain zero-padded numbers, free of the locale: 7 March 2030 gives 2030-03-07.
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString personOf(const nlohmann::json &request)
{
    const nlohmann::json &name = valueAt(request, "name");
    return shownText(name.is_null() ? valueAt(request, "person") : name);
}

} // namespace kuvra::leave
