/*
 * Defines the provider with a factory that returns a null source pointer.
 */
#include "position_source.h"

namespace kuvra {

const Provider<PositionSource> positionSourceProvider(QStringLiteral("positionSourceProvider"),
    [](ProviderContainer &) -> std::shared_ptr<PositionSource> { return nullptr; });

} // namespace kuvra
