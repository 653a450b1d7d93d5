#pragma once

#include "core/providers/provider.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kuvra {

// Text values by text key, kept on this device: the punch outbox and the location consent.
// Failures of the underlying store pass out unchanged.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // None when nothing is stored under key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Completes once the value is stored.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
};

// Fails at every read with StateError "The host must override attendanceStoreProvider" until
// the host overrides it (person mode: a store over the person vault).
extern const Provider<KeyValueStore> attendanceStoreProvider;

} // namespace kuvra
