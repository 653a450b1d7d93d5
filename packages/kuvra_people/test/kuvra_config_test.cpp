/*
 * Checks what the workspace's configuration gives before and after an app sets it up: the
 * providers that must be overridden, the default port, which roles may manage the company, and the
 * language of the device label. Nothing here starts a controller or a link; the certificates come
 * from the shared test company.
 */
#include "kuvra_people/kuvra_config.h"

#include "kuvra_strings.h"
#include "people_rig.h"

#include "core/providers/provider_container.h"
#include "head_link/memory_vault.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using people_test::company;

TEST(KuvraConfig, EachProviderFailsWithItsOwnMessageUntilOverridden)
{
    auto container = ProviderContainer::create();
    try {
        container->read(kuvraConfigProvider);
        // FAIL() returns from the test, so it is reached only when read() gives a value instead of
        // throwing.
        FAIL() << "read without an override";
    } catch (const UnimplementedError &error) {
        EXPECT_EQ(error.message(), "The app must override kuvraConfigProvider");
    }
    try {
        container->read(kuvraVaultProvider);
        FAIL() << "read without an override";
    } catch (const UnimplementedError &error) {
        EXPECT_EQ(error.message(), "The app must override kuvraVaultProvider");
    }

    auto config = std::make_shared<KuvraConfig>();
    std::shared_ptr<HeadVault> vault = std::make_shared<MemoryVault>();
    auto app = ProviderContainer::create();
    app->overrideWithValue(kuvraConfigProvider, config);
    app->overrideWithValue(kuvraVaultProvider, vault);
    // The overrides sit on the parent, so these reads also show that a child container finds them
    // there.
    auto page = app->child();
    EXPECT_EQ(page->read(kuvraConfigProvider), config);
    EXPECT_EQ(page->read(kuvraVaultProvider), vault);
    EXPECT_EQ(config->headPort, 7474);
}

TEST(KuvraConfig, OnlyOwnersAndAdministratorsManageTheCompany)
{
    const struct {
        const testing::TestDevice &device;
        bool manages;
    } cases[] = {
        {company().owner, true},  {company().admin, true},   {company().head, false},
        {company().staff, false}, {company().member, false},
    };
    for (const auto &c : cases) {
        const DeviceCertificate &certificate = c.device.chain.first();
        EXPECT_EQ(managesCompany(certificate), c.manages) << roleName(certificate.role).toStdString();
        // everyone() must accept the three devices that managesCompany() refuses as well.
        EXPECT_TRUE(everyone(certificate));
    }
}

TEST(KuvraConfig, TheDeviceLabelFollowsTheLanguage)
{
    EXPECT_EQ(kuvraStrings().in(Language::indonesian).deviceLabel.toString(), "Pemilik (Mac)");
    EXPECT_EQ(kuvraStrings().in(Language::english).deviceLabel.toString(), "Owner (Mac)");
}

} // namespace
} // namespace kuvra
