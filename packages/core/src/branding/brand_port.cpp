/*
 * Defines a port provider whose reads throw until a container overrides it.
 */
#include "brand_port.h"

#include "core/ports/port_provider.h"

namespace kuvra {

const Provider<BrandDefinition> brandDefinitionProvider =
    unimplementedPort<BrandDefinition>(QStringLiteral("brandDefinitionProvider"));

} // namespace kuvra
