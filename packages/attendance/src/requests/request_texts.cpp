/*
 * Turns a request's status value into a label of the current language and a calendar day into the
 * fixed text the Head takes.
 */
#include "request_texts.h"

#include "attendance_strings.h"

#include "core/i18n/language.h"
#include "sync/json_read.h"

#include <QLocale>

namespace kuvra {

QString requestStatusLabel(const nlohmann::json &status)
{
    const auto &labels = attendanceStrings().current().requests.status;
    return json::labelOf(status,
                         {{"pending", labels.pending}, {"approved", labels.approved}, {"rejected", labels.rejected},
                          {"cancelled", labels.cancelled}, {"expired", labels.expired}},
                         labels.failed);
}

// The explicit pattern ignores the app language: 5 March 2026 gives "2026-03-05".
QString dayText(QDate day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace kuvra
