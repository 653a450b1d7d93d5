/*
 * Adapts the person vault to the key-value interface that attendance expects. Keys and values pass
 * through unchanged, so they share the vault's key space with whatever else is stored there.
 */
#pragma once

#include "attendance/store/key_value_store.h"
#include "head_link/head_vault.h"

#include <memory>

namespace kuvra {

// Attendance's small store kept in the person vault.
class InVault final : public KeyValueStore {
public:
    explicit InVault(std::shared_ptr<HeadVault> vault) : vault_(std::move(vault)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override { return vault_->read(std::move(key)); }
    QCoro::Task<void> write(QString key, QString value) override
    {
        return vault_->write(std::move(key), std::move(value));
    }

private:
    std::shared_ptr<HeadVault> vault_;
};

} // namespace kuvra
