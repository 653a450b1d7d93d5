/*
 * Defines the attendance store's provider with a factory that throws, so there is no silent
 * default.
 */
#include "key_value_store.h"

#include "sync/errors.h"

namespace kuvra {

const Provider<KeyValueStore> attendanceStoreProvider(QStringLiteral("attendanceStoreProvider"),
    [](ProviderContainer &) -> std::shared_ptr<KeyValueStore> {
        throw StateError("The host must override attendanceStoreProvider");
    });

} // namespace kuvra
