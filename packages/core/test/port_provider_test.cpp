/*
 * Checks providers that have no value of their own until the app overrides them: reading one
 * throws an UnimplementedError that names the provider, and after overrideWithValue the same read
 * succeeds. Each test makes its own root container, so an override in one cannot fill a port in
 * another.
 */
#include "core/branding/brand_port.h"
#include "core/ports/port_provider.h"
#include "core/providers/provider_container.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

struct PosConfig {
    QString terminal;
};
// The string is the name that the error message carries.
const Provider<PosConfig> posConfigProvider = unimplementedPort<PosConfig>(QStringLiteral("posConfigProvider"));

TEST(UnimplementedPort, ReadingWithoutAnOverrideNamesTheProvider)
{
    auto container = ProviderContainer::create();
    try {
        container->read(posConfigProvider);
        // Reached only if the read does not throw.
        FAIL() << "read an unfilled port";
    } catch (const UnimplementedError &e) {
        const std::string message = e.message();
        // Searching backwards from position 0 can match only at the start, so this tests a prefix.
        EXPECT_EQ(message.rfind("Port posConfigProvider must be overridden in the app", 0), 0u) << message;
        EXPECT_EQ(message.back(), '.');
        EXPECT_EQ(e.name(), "UnimplementedError");
    }
    // The failure is not remembered as a value: every read reports it.
    EXPECT_THROW(container->read(posConfigProvider), UnimplementedError);
}

TEST(UnimplementedPort, ReadsOnceOverridden)
{
    auto root = ProviderContainer::create();
    root->overrideWithValue(posConfigProvider, std::make_shared<PosConfig>(PosConfig{QStringLiteral("pos-0a1b2c")}));
    root->overrideWithValue(brandDefinitionProvider, std::make_shared<BrandDefinition>());
    EXPECT_EQ(root->get(posConfigProvider).terminal, QStringLiteral("pos-0a1b2c"));
    EXPECT_EQ(root->get(brandDefinitionProvider), BrandDefinition{});
    EXPECT_FALSE(root->get(brandDefinitionProvider).name.has_value());
    // A page's scope below the root reads the same objects.
    auto page = root->child();
    // read gives shared pointers, so this compares addresses: the child must see the very same
    // object, not an equal one.
    EXPECT_EQ(page->read(posConfigProvider), root->read(posConfigProvider));
}

TEST(UnimplementedPort, BrandProviderFailsUntilOverridden)
{
    auto root = ProviderContainer::create();
    try {
        root->read(brandDefinitionProvider);
        FAIL();
    } catch (const UnimplementedError &e) {
        EXPECT_EQ(e.message().rfind("Port brandDefinitionProvider must be overridden in the app", 0), 0u);
    }
}

} // namespace
} // namespace kuvra
