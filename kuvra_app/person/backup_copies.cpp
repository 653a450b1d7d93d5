/*
 * Keeps one backup copy on disk beside a small JSON record that names it. Arriving chunks go
 * through a writer into a temporary file; finishing the writer renames the copy into place,
 * replaces the record and then deletes the folder's other files. That order keeps the record
 * pointing at a file that exists. Reading starts from the record and reports no backup when it is
 * absent, does not parse or names a file that is not there; sharing builds on that read to copy
 * the file where the person chooses. Apart from this, the last two functions tell whether the
 * network is Wi-Fi or Ethernet.
 */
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
// The most that share reads of the copy at a time: 1 MiB.
constexpr qint64 copyPieceBytes = 1024 * 1024;

// A rename is sure to survive a power loss only once the folder entry itself is on disk, so the
// folder is synced like a file. This is best effort: a folder that cannot be opened or synced
// raises no error.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// A file written as path + ".part" and, once whole and flushed to disk, renamed over path:
// rename(2) replaces an existing file in one step, which QFile::rename does not. Dropped before
// that, it removes the part. Unbuffered: what is written goes to the system at once.
class PartFile {
public:
    // The part lies beside its target, "a.bin.part" for "a.bin", because rename(2) works only
    // within one file system. Truncate empties a part left by an interrupted run. path_ has to be
    // declared before file_, whose name is built from it.
    explicit PartFile(QString path) : path_(std::move(path)), file_(path_ + partSuffix)
    {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw StateError(("Cannot write " + file_.fileName() + ": " + file_.errorString()).toStdString());
    }
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;
    ~PartFile() { discard(); }

    void write(const QByteArray &bytes)
    {
        // A short write counts as a failure too, so a full disk cannot pass for success.
        if (file_.write(bytes) != bytes.size())
            fail(file_.errorString());
    }

    void commit()
    {
        if (!file_.flush())
            fail(file_.errorString());
        // The bytes must be on disk before the rename. Otherwise a crash could leave the final
        // name on a file whose contents never arrived.
        if (::fsync(file_.handle()) != 0)
            fail(QString::fromLocal8Bit(std::strerror(errno)));
        file_.close();
        const QString part = file_.fileName();
        if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path_).constData()) != 0) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            QFile::remove(part);
            done_ = true;
            throw StateError(("Cannot replace " + path_ + ": " + reason).toStdString());
        }
        done_ = true;
    }

    // May be called repeatedly: done_ turns later calls into nothing. After a commit this also
    // keeps the destructor from touching a part that another writer may have made under the same
    // name.
    void discard()
    {
        if (done_)
            return;
        done_ = true;
        file_.close();
        QFile::remove(file_.fileName());
    }

private:
    // Removes the part before throwing, so a failed write leaves the old file at path_ as it was.
    [[noreturn]] void fail(const QString &reason)
    {
        const QString part = file_.fileName();
        discard();
        throw StateError(("Cannot write " + part + ": " + reason).toStdString());
    }

    QString path_;
    QFile file_;
    bool done_ = false;
};

void writeReplacing(const QString &path, const QByteArray &bytes)
{
    PartFile file(path);
    file.write(bytes);
    file.commit();
}

// The new copy, written to its ".part" file as the chunks come.
class CopyWriter final : public BackupCopyWriter {
public:
    // Opens the part at once, so a folder that cannot be written fails here and not at the first
    // chunk. folder_ and name_ must stay declared before part_, whose path is built from them.
    CopyWriter(QString folder, QString name)
        : folder_(std::move(folder)), name_(std::move(name)), part_(QDir(folder_).filePath(name_))
    {
    }

    QCoro::Task<void> append(QByteArray chunk) override
    {
        if (finished_)
            throw StateError("The backup copy is already written");
        part_.write(chunk);
        co_return;
    }

    QCoro::Task<void> finish(KeptBackup record) override
    {
        // Finishing works once, and only with a record that names this very copy; any other name
        // would make the index point at a different file.
        if (finished_ || record.name != name_)
            throw StateError("The backup copy is already written");
        finished_ = true;
        const QString copyPath = QDir(folder_).filePath(name_);
        const QString indexPath = QDir(folder_).filePath(indexName);
        // Copy first, record second, deletion last. With "a" kept and "b" arriving, a crash after
        // this line leaves the old record and "a" both present; a crash after the next one leaves
        // the record naming "b", with "a" as a leftover that the next finish removes.
        part_.commit();
        writeReplacing(indexPath, QByteArray::fromStdString(record.toJson().dump()));
        syncFolder(folder_);
        // The sweep takes the previous copy and stale ".part" files alike, hidden ones included.
        // Only the new copy and the index stay.
        const QFileInfoList entries = QDir(folder_).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &entry : entries) {
            const QString path = entry.absoluteFilePath();
            if (path != QFileInfo(copyPath).absoluteFilePath() && path != QFileInfo(indexPath).absoluteFilePath())
                QFile::remove(path);
        }
        co_return;
    }

    void discard() override { part_.discard(); }

private:
    QString folder_;
    QString name_;
    PartFile part_;
    bool finished_ = false;
};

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

// Makes the folder if it is absent, so even a first look leaves an empty folder behind.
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
        // Text that does not parse counts as no backup, whereas an index that exists but cannot be
        // opened is an error.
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

QCoro::Task<std::unique_ptr<BackupCopyWriter>> AppBackupCopies::write(QString name)
{
    // A copy named like the index or like a file being written would be overwritten by it.
    if (!isPlainFileName(name) || name == indexName || name.endsWith(partSuffix))
        throw FormatError("The backup arrived damaged");
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        throw StateError(("Cannot make " + dir).toStdString());
    co_return std::unique_ptr<BackupCopyWriter>(std::make_unique<CopyWriter>(dir, std::move(name)));
}

QCoro::Task<void> AppBackupCopies::share(QWidget *context)
{
    // The widget may be destroyed while this waits. A context that was given and has since gone
    // ends the sharing; a null context from the start is allowed and passed on to the save target.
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
    // Copied a piece at a time: the copy may be far larger than what should sit in memory.
    PartFile saved(*target);
    // A copy of 2.5 MiB takes three rounds: 1, 1 and 0.5 MiB. An exception in the loop destroys
    // saved, which removes the part and leaves a file already at the target untouched.
    while (!file.atEnd()) {
        const QByteArray piece = file.read(copyPieceBytes);
        // An empty piece alone does not tell an error from the end of the file, so the error state
        // is asked as well.
        if (piece.isEmpty() && file.error() != QFileDevice::NoError)
            throw StateError(("Cannot read " + source + ": " + file.errorString()).toStdString());
        saved.write(piece);
    }
    saved.commit();
}

QCoro::Task<void> AppBackupCopies::clear()
{
    const QString dir = folder();
    // A folder that does not exist is already clear and raises no error.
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
    // The backend is loaded once for the process; later calls find the instance in place.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::TransportMedium))
        co_return false;
    const QNetworkInformation *information = QNetworkInformation::instance();
    // The instance may have been loaded elsewhere for other features, so its support for the
    // transport medium is checked before its answer is used.
    co_return information && information->supports(QNetworkInformation::Feature::TransportMedium)
        && isUnmetered(information->transportMedium());
}

} // namespace kuvra
