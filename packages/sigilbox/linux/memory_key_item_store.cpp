/*
 * Keeps key blobs in a map by tag and answers with the same status numbers as a real store. Each
 * operation first looks at the stored failure, so once one is set the map is neither read nor
 * changed. Blobs are wiped before they are replaced, erased or dropped with the store.
 */
#include "memory_key_item_store.h"

#include "sync/secret_bytes.h"

namespace kuvra::sigilbox {

// QCoro's co_return moves from a plain lvalue, so the stored failure is handed out as a copy.

MemoryKeyItemStore::~MemoryKeyItemStore()
{
    for (auto &[tag, blob] : items_)
        wipe(blob);
}

QCoro::Task<KeyItemLookup> MemoryKeyItemStore::get(QByteArray tag)
{
    if (!failure_.ok())
        co_return KeyItemLookup{KeyStoreStatus(failure_), {}};
    auto item = items_.find(tag);
    if (item == items_.end())
        co_return KeyItemLookup{{keyStatus::itemNotFound, QStringLiteral("The item could not be found")}, {}};
    co_return KeyItemLookup{{}, item->second};
}

QCoro::Task<KeyStoreStatus> MemoryKeyItemStore::put(QByteArray tag, QByteArray blob)
{
    if (!failure_.ok())
        co_return KeyStoreStatus(failure_);
    // A new tag gets an empty slot here; for a known tag the old blob is wiped before the new one
    // takes its place.
    auto &slot = items_[tag];
    wipe(slot);
    slot = std::move(blob);
    co_return KeyStoreStatus{};
}

QCoro::Task<KeyStoreStatus> MemoryKeyItemStore::remove(QByteArray tag)
{
    if (!failure_.ok())
        co_return KeyStoreStatus(failure_);
    auto item = items_.find(tag);
    if (item != items_.end()) {
        wipe(item->second);
        items_.erase(item);
    }
    // Reached for an unknown tag too, as KeyItemStore promises.
    co_return KeyStoreStatus{};
}

} // namespace kuvra::sigilbox
