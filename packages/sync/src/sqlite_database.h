#pragma once

#include "sync/errors.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kuvra {

// A failure reported by the database: a constraint, a missing table, a file that is not a
// database or does not open with the key. Carries SQLite's extended result code.
class DatabaseError : public KuvraError {
public:
    DatabaseError(int code, std::string message);

    int code() const noexcept { return code_; }

private:
    int code_;
};

// One connection to a database file. Move-only; closing happens when the last owner goes, and
// every statement prepared on it must be gone by then.
class SqliteDatabase {
public:
    // Opens the file, creating it when missing. DatabaseError when it cannot be opened.
    static SqliteDatabase open(const QString &path);

    SqliteDatabase(SqliteDatabase &&other) noexcept;
    SqliteDatabase &operator=(SqliteDatabase &&other) noexcept;
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;
    ~SqliteDatabase();

    sqlite3 *handle() const { return db_; }

    // Runs a script of statements that take no parameters. DatabaseError on the first failure.
    void execute(const std::string &script);

private:
    explicit SqliteDatabase(sqlite3 *db) : db_(db) {}

    sqlite3 *db_ = nullptr;
};

// A prepared statement. Parameters are bound by position from 1, columns read from 0. Move-only.
class SqliteStatement {
public:
    // How a result value is stored: SQLite keeps each value's own type whatever the column says.
    enum class Stored { null, integer, real, text, blob };

    // DatabaseError when the text does not prepare (a syntax error, a missing table).
    SqliteStatement(sqlite3 *db, std::string_view sql, bool keepLong = false);

    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) = delete;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    ~SqliteStatement();

    SqliteStatement &bindNull(int index);
    SqliteStatement &bindInt(int index, std::int64_t value);
    SqliteStatement &bindText(int index, std::string_view utf8);
    SqliteStatement &bindText(int index, const QString &text);
    // Takes the text itself rather than a copy; binding another text to the index frees it.
    SqliteStatement &bindOwnedText(int index, std::string &&utf8);

    // True while a result row is ready; false when the statement has finished.
    bool step();
    // Steps to the end, for statements that return no rows.
    void run();
    // Makes the statement ready to run again with fresh parameters.
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    Stored storedAt(int column) const;
    std::int64_t intAt(int column) const;
    std::string_view utf8At(int column) const;
    QString textAt(int column) const;

private:
    [[noreturn]] void fail(int code) const;
    SqliteStatement &bindKept(int index);

    sqlite3 *db_;
    sqlite3_stmt *statement_ = nullptr;
    // The bound texts, kept here for as long as the statement may read them. Binding from kept
    // buffers spares the database an allocation per parameter and run, and with the cipher's
    // memory protection every such allocation costs two system calls.
    std::vector<std::string> texts_;
};

} // namespace kuvra
