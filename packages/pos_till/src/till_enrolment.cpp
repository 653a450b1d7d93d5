#include "pos_till/till_enrolment.h"

#include "pos_till/local_till.h"

#include "head_link/enrol_with_head.h"

#include <QDir>
#include <QFile>

namespace kuvra {
namespace {

std::string roleText(DeviceRole role)
{
    return roleName(role).toStdString();
}

QString folderOr(const QString &folder)
{
    return folder.isEmpty() ? tillDataFolder() : folder;
}

// The database file and its journal files; a missing one is no error, a file that stays is.
void removeDatabase(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    for (const char *suffix : {"", "-wal", "-shm"}) {
        const QString path = dir.filePath(fileName + QLatin1String(suffix));
        if (QFile::exists(path) && !QFile::remove(path))
            throw StateError("Could not delete " + path.toStdString());
    }
}

} // namespace

NotATillCode::NotATillCode(DeviceRole role)
    : KuvraError("NotATillCode", "a code for a " + roleText(role) + ", not a till"), role_(role)
{
}

EnrolmentQr checkTillCode(const QString &code)
{
    EnrolmentQr parsed = EnrolmentQr::parse(code.trimmed());
    if (parsed.role() != DeviceRole::staff)
        throw NotATillCode(parsed.role());
    return parsed;
}

QCoro::Task<DeviceEnrolment> enrolTillOnDevice(QString code, QString terminalId, TillEnrolOptions options)
{
    checkTillCode(code);
    const TillSecrets secrets = options.secrets ? *options.secrets : TillSecrets();
    std::shared_ptr<DeviceSigner> key = co_await secrets.deviceKey(terminalId);
    // Every argument a named local: GCC 12 may destroy temporaries of a co_await operand twice.
    QString trimmed = code.trimmed();
    QString label;
    std::optional<QByteArray> noApprovalKey;
    DeviceEnrolment enrolment =
        co_await enrolWithHead(std::move(trimmed), std::move(key), DeviceRole::staff, std::move(noApprovalKey), std::move(label));
    co_await secrets.saveEnrolment(enrolment);
    removeDatabase(folderOr(options.folder), tillDatabaseFileName(std::nullopt));
    co_return enrolment;
}

QCoro::Task<void> leaveCompany(std::unique_ptr<LocalTill> till, TillSecrets secrets, QString folder)
{
    const std::optional<DeviceEnrolment> enrolment = co_await secrets.enrolment();
    std::optional<QString> companyId;
    if (enrolment)
        companyId = enrolment->anchor().company;
    if (till) {
        // Stops the sync, waiting for a running exchange, and ends the repository's watchers;
        // the database closes with the till.
        co_await till->close();
        till.reset();
    }
    if (companyId)
        removeDatabase(folderOr(folder), tillDatabaseFileName(companyId));
    co_await secrets.forgetEnrolment();
}

} // namespace kuvra
