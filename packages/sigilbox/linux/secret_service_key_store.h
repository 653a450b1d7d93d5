#pragma once

#include "key_item_store.h"

#include <QString>

namespace kuvra::sigilbox {

// Key items in the desktop's Secret Service, one secret per tag under the store's own service
// name. Never falls back to a plain-text file: without a Secret Service every operation fails.
class SecretServiceKeyStore final : public KeyItemStore {
public:
    explicit SecretServiceKeyStore(QString service = QStringLiteral("app.kuvra.sigilbox"));

    QCoro::Task<KeyItemLookup> get(QByteArray tag) override;
    QCoro::Task<KeyStoreStatus> put(QByteArray tag, QByteArray blob) override;
    QCoro::Task<KeyStoreStatus> remove(QByteArray tag) override;

private:
    QString service_;
};

} // namespace kuvra::sigilbox
