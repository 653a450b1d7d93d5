#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kuvra {

class SqliteDatabase;
class TillSecrets;

// The app's data folder, where the till keeps its database.
QString tillDataFolder();

// "till-" + the company id + ".db" for an enrolled till, "till.db" before it has enrolled.
QString tillDatabaseFileName(const std::optional<QString> &companyId);

// The page cache of the till's own connection, in KiB (SQLite's default is 2,000).
inline constexpr int tillCacheKiB = 8192;

// Opens (creating it when missing) the database file in folder, keyed with the till's database
// key and hardened, in write-ahead-log mode so that a second connection can write (a snapshot
// install) while this one keeps reading, with a page cache of tillCacheKiB. A key that does not
// open the file, or a plaintext build of the database library, fails with hardenDatabase's
// failure; the file is closed first. ArgumentError "Not a plain file name" for a name that holds a
// path separator, before anything is opened.
QCoro::Task<std::unique_ptr<SqliteDatabase>> openTillDatabase(TillSecrets secrets, QString fileName,
                                                              QString folder = tillDataFolder());

// Opens further connections to that file, keyed and hardened the same way, from any thread: what
// the replica installs snapshots over. Reads the key once; the opener keeps it in memory that is
// wiped when the opener goes.
QCoro::Task<std::function<std::unique_ptr<SqliteDatabase>()>> tillConnectionOpener(TillSecrets secrets, QString fileName,
                                                                                 QString folder = tillDataFolder());

} // namespace kuvra
