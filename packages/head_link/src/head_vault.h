#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kuvra {

// The small text values that person mode keeps across restarts, by key. Failures of the store
// behind it reach the caller.
class HeadVault {
public:
    virtual ~HeadVault() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a key that is not there succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace kuvra
