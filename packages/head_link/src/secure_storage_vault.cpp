/*
 * Stores vault values under the vault's own service name and carries over those still held under
 * the default one. A read looks in the own service first and falls back to the old, while writes
 * and removals act on the own service and then clear the old.
 */
#include "secure_storage_vault.h"

#include "keychain_store.h"

namespace kuvra {

SecureStorageVault::SecureStorageVault(QString service, std::shared_ptr<SecureStore> store)
    : service_(std::move(service)), store_(store ? std::move(store) : std::make_shared<KeychainStore>())
{
}

// A failure between the steps of a move leaves the value in both stores or only in the old
// one; the next read moves it again.
QCoro::Task<std::optional<QString>> SecureStorageVault::read(QString key)
{
    auto readingCurrent = store_->read(service_, key);
    const std::optional<QString> current = co_await std::move(readingCurrent);
    // A current value wins without a look at the old service; an old copy left beside it stays
    // until the next write or remove.
    if (current || !hasPreviousStore())
        co_return std::optional<QString>(current);

    auto readingPrevious = store_->read(defaultStoreService, key);
    const std::optional<QString> previous = co_await std::move(readingPrevious);
    if (!previous)
        co_return std::nullopt;
    // Written before the old copy is removed, so a failed write loses nothing.
    auto moving = store_->write(service_, key, *previous);
    co_await std::move(moving);
    auto clearing = store_->remove(defaultStoreService, key);
    co_await std::move(clearing);
    co_return std::optional<QString>(previous);
}

QCoro::Task<void> SecureStorageVault::write(QString key, QString value)
{
    auto writing = store_->write(service_, key, value);
    co_await std::move(writing);
    if (!hasPreviousStore())
        co_return;
    auto clearing = store_->remove(defaultStoreService, key);
    co_await std::move(clearing);
}

QCoro::Task<void> SecureStorageVault::remove(QString key)
{
    auto removing = store_->remove(service_, key);
    co_await std::move(removing);
    if (!hasPreviousStore())
        co_return;
    // An old copy left behind would be moved back by the next read, undoing the removal.
    auto clearing = store_->remove(defaultStoreService, key);
    co_await std::move(clearing);
}

} // namespace kuvra
