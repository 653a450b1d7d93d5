/*
 * Provides two attendance stores for tests: one keeps its values in a map and can fail on demand,
 * the other passes each call on to the person vault.
 */
#include "attendance_stores.h"

#include "sync/errors.h"

#include <QCoro/QCoroTimer>

namespace kuvra::testing {
namespace {

QCoro::Task<void> oneTurn()
{
    // Even a sleep of zero resumes from the event loop, so callers meet a real suspension.
    auto sleeping = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await sleeping;
}

} // namespace

QCoro::Task<std::optional<QString>> MemoryStore::read(QString key)
{
    auto turn = oneTurn();
    co_await turn;
    if (failReads)
        throw StateError("The keychain could not be read");
    co_return value(key);
}

QCoro::Task<void> MemoryStore::write(QString key, QString value)
{
    auto turn = oneTurn();
    co_await turn;
    // Counted before the check, so failed writes use up a number too. With failWritesFrom = 1 the
    // first write is stored and each later one throws, leaving values and writes untouched.
    const int attempt = attempts_++;
    if (failWritesFrom >= 0 && attempt >= failWritesFrom)
        throw StateError("The keychain refused the write");
    values[key] = value;
    writes.emplace_back(key, value);
}

std::optional<QString> MemoryStore::value(const QString &key) const
{
    const auto found = values.find(key);
    if (found == values.end())
        return std::nullopt;
    return found->second;
}

QCoro::Task<std::optional<QString>> VaultStore::read(QString key)
{
    auto reading = vault_->read(std::move(key));
    co_return co_await reading;
}

QCoro::Task<void> VaultStore::write(QString key, QString value)
{
    auto writing = vault_->write(std::move(key), std::move(value));
    co_await writing;
}

} // namespace kuvra::testing
