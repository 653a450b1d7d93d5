#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace kuvra {

class SqliteDatabase;
class SqliteStatement;

// Prepared statements by their text, so that a sale does not parse its queries again. A statement
// already in use (a query run while another of the same text is being read) gets a fresh one.
// Belongs to one connection and runs on the thread that uses it.
class StatementCache {
    struct Entry {
        std::unique_ptr<SqliteStatement> statement;
        bool busy = false;
    };

public:
    // The statement for one query, reset and given back to the cache when the lease ends.
    class Lease {
    public:
        Lease(Entry *entry, std::unique_ptr<SqliteStatement> owned);
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease();

        SqliteStatement *operator->() const { return statement_; }
        SqliteStatement &operator*() const { return *statement_; }

    private:
        Entry *entry_;
        std::unique_ptr<SqliteStatement> owned_;
        SqliteStatement *statement_;
    };

    explicit StatementCache(SqliteDatabase &database);
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    Lease operator()(const std::string &sql);

    // Finalizes the kept statements and keeps no more, so that the database can close.
    void clear();

private:
    static constexpr std::size_t limit = 64;

    SqliteDatabase *database_;
    std::map<std::string, Entry> entries_;
    bool keeping_ = true;
};

} // namespace kuvra
