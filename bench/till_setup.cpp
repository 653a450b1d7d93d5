#include "till_setup.h"

#include "pos_till/till_schema.h"
#include "sync/sqlite_store.h"

namespace kuvra::bench {

const QByteArray &databaseKey()
{
    static const QByteArray key(32, '\x5a');
    return key;
}

SqliteDatabase openNotesDatabase(const QString &path, bool writeAheadLog)
{
    SqliteDatabase database = SqliteDatabase::open(path);
    hardenDatabase(database, databaseKey());
    if (writeAheadLog)
        database.execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    database.execute("CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT, count INTEGER, pinned INTEGER)");
    return database;
}

SqliteDatabase openTillDatabase(const QString &path)
{
    SqliteDatabase database = SqliteDatabase::open(path);
    hardenDatabase(database, databaseKey());
    database.execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    database.execute(tillSchema());
    return database;
}

SyncManifest notesManifest()
{
    return SyncManifest({{"notes", TableSpec{MergeKind::record, ScopeLevel::kiosk, std::nullopt, {}}}});
}

SyncColumns noteColumns(int n)
{
    return {{"body", QStringLiteral("note number %1").arg(n)}, {"count", std::int64_t(n)}, {"pinned", n % 2 == 0}};
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace kuvra::bench
