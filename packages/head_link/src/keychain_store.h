#pragma once

#include "secure_store.h"

namespace kuvra {

// The secure store over the desktop's Secret Service. It never falls back to a plain-text
// file: without a Secret Service every operation fails with KeychainError.
class KeychainStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString service, QString key) override;
    QCoro::Task<void> write(QString service, QString key, QString value) override;
    QCoro::Task<void> remove(QString service, QString key) override;
};

} // namespace kuvra
