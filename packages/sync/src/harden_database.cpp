#include "sqlite_store.h"

#include "errors.h"
#include "secret_bytes.h"
#include "sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

namespace kuvra {
namespace {

constexpr qsizetype databaseKeyBytes = 32;
constexpr std::chrono::milliseconds busyTimeout{30'000};

// The key as an SQL blob literal inside a double-quoted text: PRAGMA key = "x'<64 hex>'". Sized
// once and filled in place, so no grown-out copy of the key is left behind in freed memory.
std::string keyStatement(const QByteArray &key)
{
    static constexpr char digits[] = "0123456789abcdef";
    static constexpr std::string_view head = "PRAGMA key = \"x'";
    static constexpr std::string_view tail = "'\"";
    std::string sql(head.size() + 2 * std::size_t(key.size()) + tail.size(), '\0');
    auto out = std::copy(head.begin(), head.end(), sql.begin());
    for (const char byte : key) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = digits[value >> 4];
        *out++ = digits[value & 0x0f];
    }
    std::copy(tail.begin(), tail.end(), out);
    return sql;
}

} // namespace

void hardenDatabase(SqliteDatabase &database, const QByteArray &key)
{
    if (key.size() != databaseKeyBytes)
        throw ArgumentError("The database key is 32 bytes", "key");

    std::string keying = keyStatement(key);
    try {
        database.execute(keying);
    } catch (...) {
        wipe(keying);
        throw;
    }
    wipe(keying);

    {
        SqliteStatement version(database.handle(), "PRAGMA cipher_version");
        if (!version.step() || version.isNull(0))
            throw StateError("SQLCipher is not linked; refusing a plaintext database");
    }

    database.execute("PRAGMA cipher_memory_security = ON");

    try {
        SqliteStatement probe(database.handle(), "SELECT count(*) FROM sqlite_master");
        probe.run();
    } catch (const DatabaseError &) {
        throw StateError("The database key does not open this database");
    }

    for (const auto &[option, value] : {std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1}, std::pair{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0}}) {
        if (const int code = sqlite3_db_config(database.handle(), option, value, nullptr); code != SQLITE_OK)
            throw DatabaseError(code, sqlite3_errstr(code));
    }
    database.execute("PRAGMA secure_delete = ON");
    // Another connection to the file (a snapshot install on a worker thread) may hold the write
    // lock for a while; a write here then waits for its commit rather than failing and being lost.
    sqlite3_busy_timeout(database.handle(), int(busyTimeout.count()));
}

} // namespace kuvra
