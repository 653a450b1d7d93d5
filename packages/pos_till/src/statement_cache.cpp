/*
 * Hands out prepared statements by their text: a call takes an idle kept one or prepares another,
 * and the lease marks its entry busy until its destructor resets the statement.
 */
#include "statement_cache.h"

#include "sync/sqlite_database.h"

#include <utility>

namespace kuvra {

StatementCache::Lease::Lease(Entry *entry, std::unique_ptr<SqliteStatement> owned)
    : entry_(entry), owned_(std::move(owned)), statement_(entry ? entry->statement.get() : owned_.get())
{
    if (entry_)
        entry_->busy = true;
}

StatementCache::Lease::~Lease()
{
    if (entry_) {
        statement_->reset();
        entry_->busy = false;
    }
}

StatementCache::StatementCache(SqliteDatabase &database) : database_(&database) {}

StatementCache::~StatementCache() = default;

StatementCache::Lease StatementCache::operator()(const std::string &sql)
{
    if (const auto found = entries_.find(sql); found != entries_.end() && !found->second.busy)
        return Lease(&found->second, nullptr);
    auto prepared = std::make_unique<SqliteStatement>(database_->handle(), sql, true);
    // A second statement for a text in use, or one beyond the limit, belongs to its lease and goes
    // with it.
    if (!keeping_ || entries_.contains(sql) || entries_.size() >= limit)
        return Lease(nullptr, std::move(prepared));
    Entry &entry = entries_[sql];
    entry.statement = std::move(prepared);
    return Lease(&entry, nullptr);
}

void StatementCache::clear()
{
    // Leases point into the map's entries, so none on a kept statement may still be alive here.
    entries_.clear();
    keeping_ = false;
}

} // namespace kuvra
