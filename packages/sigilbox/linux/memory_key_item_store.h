#pragma once

#include "key_item_store.h"

#include <map>

namespace kuvra::sigilbox {

// Key items kept in memory for the life of the object: for tests, and for running where no
// secret store may be touched. failWith() makes every operation fail as a locked or missing
// store would.
class MemoryKeyItemStore final : public KeyItemStore {
public:
    ~MemoryKeyItemStore() override;

    QCoro::Task<KeyItemLookup> get(QByteArray tag) override;
    QCoro::Task<KeyStoreStatus> put(QByteArray tag, QByteArray blob) override;
    QCoro::Task<KeyStoreStatus> remove(QByteArray tag) override;

    void failWith(KeyStoreStatus status) { failure_ = std::move(status); }
    const std::map<QByteArray, QByteArray> &items() const { return items_; }

private:
    std::map<QByteArray, QByteArray> items_;
    KeyStoreStatus failure_;
};

} // namespace kuvra::sigilbox
