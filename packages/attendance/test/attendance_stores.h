#pragma once

#include "attendance/store/key_value_store.h"

#include "head_link/head_vault.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kuvra::testing {

// The attendance store in memory. Every read and write waits one turn of the event loop, as a
// real keychain does, and records what it did; writes can be made to fail from a given one on.
class MemoryStore final : public KeyValueStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;

    std::optional<QString> value(const QString &key) const;

    std::map<QString, QString> values;
    // Every write that succeeded, in order.
    std::vector<std::pair<QString, QString>> writes;
    // Writes from this number on (counting from 0, failed ones too) fail; negative: none do.
    int failWritesFrom = -1;
    bool failReads = false;

private:
    int attempts_ = 0;
};

// The attendance store over the person vault, as the workspace supplies it.
class VaultStore final : public KeyValueStore {
public:
    explicit VaultStore(std::shared_ptr<HeadVault> vault) : vault_(std::move(vault)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;

private:
    std::shared_ptr<HeadVault> vault_;
};

} // namespace kuvra::testing
