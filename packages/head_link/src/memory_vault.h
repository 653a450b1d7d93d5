#pragma once

#include "head_vault.h"

#include <QMap>

namespace kuvra {

// A vault in memory for tests of the code that keeps its values in the person vault.
class MemoryVault final : public HeadVault {
public:
    explicit MemoryVault(QMap<QString, QString> values = {}) : values_(std::move(values)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    const QMap<QString, QString> &values() const { return values_; }

private:
    QMap<QString, QString> values_;
};

} // namespace kuvra
