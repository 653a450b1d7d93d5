#pragma once

#include "head_vault.h"
#include "secure_store.h"

#include <memory>

namespace kuvra {

// The service name of the person-mode vault.
inline const QString personVaultService = QStringLiteral("Kuvra Work");

// The person vault in the keychain under its own service name. Values that earlier builds kept
// under the store's default service are moved to the vault's service the first time they are
// read; writes and removals clear the old copy too.
//
// The Secret Service has no counterpart of the accessibility options (after first unlock, this
// device only, not synchronised): its items follow the login keyring, which is local and
// unlocked with the session.
class SecureStorageVault final : public HeadVault {
public:
    explicit SecureStorageVault(QString service = personVaultService,
                                std::shared_ptr<SecureStore> store = nullptr);

    const QString &service() const { return service_; }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    // False when the vault's own service is the default one: then the "old copy" is the value
    // itself and must not be removed.
    bool hasPreviousStore() const { return service_ != defaultStoreService; }

    QString service_;
    std::shared_ptr<SecureStore> store_;
};

} // namespace kuvra
