#pragma once

#include "secure_store.h"

#include <QHash>
#include <QPair>

namespace kuvra {

// The secure store in memory, for tests and for runs without a Secret Service. Answers at once.
class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString service, QString key) override;
    QCoro::Task<void> write(QString service, QString key, QString value) override;
    QCoro::Task<void> remove(QString service, QString key) override;

    // What is stored, by (service, key).
    const QHash<QPair<QString, QString>, QString> &entries() const { return entries_; }

private:
    QHash<QPair<QString, QString>, QString> entries_;
};

} // namespace kuvra
