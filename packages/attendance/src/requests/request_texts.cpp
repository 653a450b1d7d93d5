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

} // namespace kuvra
