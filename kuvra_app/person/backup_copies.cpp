#include "backup_copies.h"

#include "core/dialogs/choose_file.h"
#include "sync/errors.h"
#include "sync/json_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kuvra {
namespace {

const QString folderName = QStringLiteral("backup-copy");
const QString indexName = QStringLiteral("kept.json");
const QString partSuffix = QStringLiteral(".part");

[[noreturn]] void failed(const QString &what, const QString &path)
{
    throw StateError((what + " " + path + ": " + QString::fromLocal8Bit(std::strerror(errno))).toStdString());
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Writes bytes to path + ".part", flushed to disk, then renames it over path. rename(2)
// replaces an existing file in one step, which QFile::rename does not.
void writeReplacing(const QString &path, const QByteArray &bytes)
{
    const QString part = path + partSuffix;
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StateError(("Cannot write " + part + ": " + file.errorString()).toStdString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        QFile::remove(part);
        throw StateError(("Cannot write " + part + ": " + reason).toStdString());
    }
    if (::fsync(file.handle()) != 0) {
        file.close();
        QFile::remove(part);
        failed("Cannot flush", part);
    }
    file.close();
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(part);
        failed("Cannot replace", path);
    }
}

QCoro::Task<std::optional<QString>> askWhereToSave(QWidget *context, QString suggestedName)
{
    return chooseFile(context, FileChoice{.toSave = true, .suggestedName = std::move(suggestedName)});
}

} // namespace

AppBackupCopies::AppBackupCopies(QString dataFolder, SaveTarget saveTarget)
    : dataFolder_(std::move(dataFolder)), saveTarget_(saveTarget ? std::move(saveTarget) : SaveTarget(askWhereToSave))
{
}

QString AppBackupCopies::folder() const
{
    const QString root =
        dataFolder_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dataFolder_;
    return QDir(root).filePath(folderName);
}

QCoro::Task<std::optional<KeptBackup>> AppBackupCopies::kept()
{
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        throw StateError(("Cannot make " + dir).toStdString());
    QFile index(QDir(dir).filePath(indexName));
    if (!index.exists())
        co_return std::nullopt;
    if (!index.open(QIODevice::ReadOnly))
        throw StateError(("Cannot read " + index.fileName() + ": " + index.errorString()).toStdString());
    nlohmann::json json;
    try {
        json = json::parse(index.readAll());
    } catch (const FormatError &) {
        co_return std::nullopt;
    }
    const KeptBackup record = KeptBackup::fromJson(json);
    // An index naming something outside the folder is not ours to open.
    if (!isPlainFileName(record.name) || !QFileInfo(QDir(dir).filePath(record.name)).isFile())
        co_return std::nullopt;
    co_return record;
}

QCoro::Task<void> AppBackupCopies::keep(KeptBackup record, QByteArray bytes)
{
    // A copy named like the index or like a file being written would be overwritten by it.
    if (!isPlainFileName(record.name) || record.name == indexName || record.name.endsWith(partSuffix))
        throw FormatError("The backup arrived damaged");
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        throw StateError(("Cannot make " + dir).toStdString());
    const QString copyPath = QDir(dir).filePath(record.name);
    const QString indexPath = QDir(dir).filePath(indexName);
    writeReplacing(copyPath, bytes);
    writeReplacing(indexPath, QByteArray::fromStdString(record.toJson().dump()));
    syncFolder(dir);
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (path != QFileInfo(copyPath).absoluteFilePath() && path != QFileInfo(indexPath).absoluteFilePath())
            QFile::remove(path);
    }
    co_return;
}

QCoro::Task<void> AppBackupCopies::share(QWidget *context)
{
    QPointer<QWidget> asking = context;
    auto reading = kept();
    const std::optional<KeptBackup> record = co_await reading;
    if (!record || (context && !asking))
        co_return;
    const QString source = QDir(folder()).filePath(record->name);
    auto picking = saveTarget_(asking, record->name);
    const std::optional<QString> target = co_await picking;
    if (!target)
        co_return;
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(("Cannot read " + source + ": " + file.errorString()).toStdString());
    writeReplacing(*target, file.readAll());
}

QCoro::Task<void> AppBackupCopies::clear()
{
    const QString dir = folder();
    if (QFileInfo(dir).isDir() && !QDir(dir).removeRecursively())
        throw StateError(("Cannot delete " + dir).toStdString());
    co_return;
}

bool isUnmetered(QNetworkInformation::TransportMedium medium)
{
    return medium == QNetworkInformation::TransportMedium::Ethernet
        || medium == QNetworkInformation::TransportMedium::WiFi;
}

QCoro::Task<bool> onUnmeteredNetwork()
{
    if (!QNetworkInformation::instance() && !QNetworkInformation::load(QNetworkInformation::Feature::TransportMedium))
        co_return false;
    const QNetworkInformation *information = QNetworkInformation::instance();
    co_return information && information->supports(QNetworkInformation::Feature::TransportMedium)
        && isUnmetered(information->transportMedium());
}

} // namespace kuvra
