/*
 * Keeps entries in a hash under the pair of service and key, so one key under two services names
 * two separate entries; writing again replaces the value.
 */
#include "memory_secure_store.h"

namespace kuvra {

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString service, QString key)
{
    const auto found = entries_.constFind({service, key});
    if (found == entries_.constEnd())
        co_return std::nullopt;
    co_return std::optional<QString>(*found);
}

QCoro::Task<void> MemorySecureStore::write(QString service, QString key, QString value)
{
    entries_.insert({service, key}, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString service, QString key)
{
    entries_.remove({service, key});
    co_return;
}

} // namespace kuvra
