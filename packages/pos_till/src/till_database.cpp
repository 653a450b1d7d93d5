#include "till_database.h"

#include "till_secrets.h"

#include "sync/sqlite_database.h"
#include "sync/secret_bytes.h"
#include "sync/sqlite_store.h"

#include <QDir>
#include <QStandardPaths>

#include <string>

namespace kuvra {

QString tillDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString tillDatabaseFileName(const std::optional<QString> &companyId)
{
    return companyId ? QStringLiteral("till-") + *companyId + QStringLiteral(".db") : QStringLiteral("till.db");
}

QCoro::Task<std::unique_ptr<SqliteDatabase>> openTillDatabase(TillSecrets secrets, QString fileName, QString folder)
{
    // The company id in the name comes from the enrolment code; it must not lead elsewhere.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))
        || fileName.contains(QChar(0)) || fileName == QStringLiteral(".") || fileName == QStringLiteral(".."))
        throw ArgumentError("Not a plain file name", "fileName", fileName.toStdString());
    // The database library creates the file but not the folders above it.
    if (!QDir().mkpath(folder))
        throw StateError("Cannot make the folder " + folder.toStdString());
    auto database = std::make_unique<SqliteDatabase>(SqliteDatabase::open(folder + QLatin1Char('/') + fileName));
    // On any failure the connection goes with this frame, closed before the failure passes on.
    auto reading = secrets.databaseKey();
    const QByteArray key = co_await reading;
    hardenDatabase(*database, key);
    database->execute("PRAGMA journal_mode = WAL");
    // A sale touches pages all over a file that grows with every sale (the stock index at the
    // sold items, the catalogue rows, the ends of the replication engine's trees). With SQLite's
    // 2 MB cache the same pages are read and decrypted again and again once the file has grown:
    // about 20 pages a sale after 30,000 sales, against 3 with this cache.
    database->execute("PRAGMA cache_size = -" + std::to_string(tillCacheKiB));
    co_return database;
}

QCoro::Task<std::function<std::unique_ptr<SqliteDatabase>()>> tillConnectionOpener(TillSecrets secrets, QString fileName,
                                                                                 QString folder)
{
    auto reading = secrets.databaseKey();
    QByteArray read = co_await reading;
    auto key = std::make_shared<const SecretBytes>(secretBytes(read));
    wipe(read);
    const QString path = folder + QLatin1Char('/') + fileName;
    co_return [key, path]() {
        auto database = std::make_unique<SqliteDatabase>(SqliteDatabase::open(path));
        hardenDatabase(*database, borrow(*key));
        return database;
    };
}

} // namespace kuvra
