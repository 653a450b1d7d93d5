#pragma once

#include "sync/errors.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kuvra {

// A failure of the keychain itself (no Secret Service, a locked or refused collection, ...).
KUVRA_DECLARE_ERROR(KeychainError)

// The service name under which the secure store keeps entries when no service is named: where
// earlier builds kept the person vault, and where the till keeps its "pos.local" entries.
inline const QString defaultStoreService = QStringLiteral("app.kuvra.secure_storage");

// Text entries in the keychain, addressed by service name and key.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString service, QString key) = 0;
    virtual QCoro::Task<void> write(QString service, QString key, QString value) = 0;
    // Removing an entry that is not there succeeds.
    virtual QCoro::Task<void> remove(QString service, QString key) = 0;
};

} // namespace kuvra
