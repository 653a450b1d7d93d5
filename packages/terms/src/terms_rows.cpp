/*
 * Reads and builds the synced rows that record who accepted which terms. One side decodes a list
 * of accepted versions leniently, and the other forms the row ids and the insert for an acceptance
 * at a till.
 */
#include "terms_rows.h"

#include "sync/errors.h"
#include "sync/json_read.h"

namespace kuvra {

std::set<QString> decodeVersions(const SyncValue &versions)
{
    const QString *text = std::get_if<QString>(&versions);
    if (!text)
        return {};
    nlohmann::json list;
    try {
        list = json::parse(text->toUtf8());
    } catch (const FormatError &) {
        return {};
    }
    std::set<QString> decoded;
    if (!list.is_array())
        return decoded;
    // The set drops duplicates: ["a", 3, "a", "b"] gives a and b.
    for (const nlohmann::json &element : list) {
        if (element.is_string())
            decoded.insert(QString::fromStdString(element.get<std::string>()));
    }
    return decoded;
}

QString termsPeopleRow(const QString &branchId, const QString &personId) { return branchId + ':' + personId; }

std::pair<SyncScope, LocalWrite> tillAcceptanceWrite(const QDateTime &time, const QString &branchId,
                                                     const QString &deviceId, TermsLanguage language,
                                                     const QString &personId, const QString &uuid,
                                                     const QString &version)
{
    // The time is converted to UTC before formatting, so 09:00 at +07:00 is stored as
    // 02:00:00.000Z and tills with different time zone settings stay comparable.
    return {SyncScope::kiosk(branchId),
            LocalWrite{QStringLiteral("terms_till_accepted"),
                       deviceId + ':' + uuid,
                       ChangeOp::insert,
                       {{"person_id", personId},
                        {"device_id", deviceId},
                        {"version", version},
                        {"language", termsLanguageName(language)},
                        {"at", time.toUTC().toString(Qt::ISODateWithMs)}}}};
}

} // namespace kuvra
