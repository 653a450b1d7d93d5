#pragma once

#include "core/providers/provider.h"

#include <QString>

#include <optional>

namespace kuvra {

// The brand a till shows. Only the default value, without a name, is in use.
struct BrandDefinition {
    std::optional<QString> name;

    bool operator==(const BrandDefinition &other) const = default;
};

// Overridden by the till with the default BrandDefinition.
extern const Provider<BrandDefinition> brandDefinitionProvider;

} // namespace kuvra
