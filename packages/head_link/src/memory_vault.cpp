/*
 * Keeps values in a map by key; a write replaces the earlier value, and only an absent key reads
 * as nullopt, not an empty text.
 */
#include "memory_vault.h"

namespace kuvra {

QCoro::Task<std::optional<QString>> MemoryVault::read(QString key)
{
    const auto found = values_.constFind(key);
    if (found == values_.constEnd())
        co_return std::nullopt;
    co_return std::optional<QString>(*found);
}

QCoro::Task<void> MemoryVault::write(QString key, QString value)
{
    values_.insert(key, value);
    co_return;
}

QCoro::Task<void> MemoryVault::remove(QString key)
{
    values_.remove(key);
    co_return;
}

} // namespace kuvra
