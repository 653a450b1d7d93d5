// The till's keychain entries: what each holds, when it is made, and the device key with and
// without a working key plug-in.
#include "pos_till/till_secrets.h"

#include "fixtures/test_company.h"
#include "till/test_till.h"

#include "head_link/memory_secure_store.h"
#include "head_link/secure_store.h"
#include "method_channel/messenger.h"
#include "sigilbox_plugin/memory_key_item_store.h"
#include "sigilbox_plugin/scripted_presence_gate.h"
#include "sigilbox_plugin/sigilbox_plugin.h"
#include "support/run_task.h"
#include "sync/bytes.h"
#include "sync/crypto_util.h"
#include "sync/signing.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::runTask;
using testing::TestCompany;

// Also checks that every entry sits under the default service. EXPECT is used since ASSERT cannot
// appear in a function that returns a value.
QStringList storedKeys(const MemorySecureStore &store)
{
    QStringList keys;
    for (auto it = store.entries().begin(); it != store.entries().end(); ++it) {
        EXPECT_EQ(it.key().first, defaultStoreService);
        keys.append(it.key().second);
    }
    keys.sort();
    return keys;
}

// A missing entry gives an empty string rather than a failure, so a comparison with a real value
// also proves that the entry exists.
QString stored(const MemorySecureStore &store, const char *key)
{
    return store.entries().value({defaultStoreService, QString::fromUtf8(key)});
}

class TillSecretsTest : public ::testing::Test {
protected:
    // Each call builds a new object over the same store, which is how the tests imitate the next
    // start of the till.
    TillSecrets secretsWith(Messenger &keyChannel) const { return TillSecrets(store, HardwareSigilbox(Sigilbox(keyChannel))); }

    // Order matters: the initialiser of secrets calls secretsWith, which reads store, and uses
    // noPlugin, so both must be built before it.
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    Messenger noPlugin;
    TillSecrets secrets = secretsWith(noPlugin);
};

TEST_F(TillSecretsTest, KeepsTheEnrolmentAsItsJsonAndForgetsItWithThePlaceholderCompany)
{
    const TestCompany company;
    const testing::TestDevice till = testing::otherTillOf(company);
    const DeviceEnrolment enrolment(till.chain, company.anchor, company.nextSecret, {"127.0.0.1:7474"}, std::nullopt,
                                    std::nullopt, QStringLiteral("Toko Maju"), QStringLiteral("Cabang 1"));
    EXPECT_EQ(runTask(secrets.enrolment()), std::nullopt);

    runTask(secrets.saveEnrolment(enrolment));
    // The entry is compared with the exact JSON dump, so a change in its format shows up here.
    EXPECT_EQ(stored(*store, "pos.local.enrolment"), QString::fromStdString(enrolment.toJson().dump()));
    // A second TillSecrets has nothing remembered from the save, so an equal result must have come
    // from the store.
    EXPECT_EQ(runTask(TillSecrets(store, HardwareSigilbox(Sigilbox(noPlugin))).enrolment()), enrolment);

    const QString company1 = runTask(secrets.companyId());
    const QByteArray key = runTask(secrets.databaseKey());
    runTask(secrets.deviceKey("pos-00a1b2"));
    runTask(secrets.forgetEnrolment());
    // Forgetting removes the enrolment and the placeholder company id but leaves both keys. This
    // has to be checked before companyId is called again, as that call stores a new id.
    EXPECT_EQ(storedKeys(*store), (QStringList{"pos.local.db_key", "pos.local.device_key"}));
    EXPECT_EQ(runTask(secrets.enrolment()), std::nullopt);
    EXPECT_NE(runTask(secrets.companyId()), company1);
    EXPECT_EQ(runTask(secrets.databaseKey()), key);
}

TEST_F(TillSecretsTest, ThePlaceholderCompanyAndTheDatabaseKeyAreMadeOnceWhenFirstAskedFor)
{
    // Asked for twice at once: the second asker waits for the first and reads what it made.
    auto firstId = secrets.companyId();
    // QCoro tasks start running when called, so both requests are under way before either result
    // is awaited. If each made its own id, the two would differ.
    auto secondId = secrets.companyId();
    const QString id = runTask(std::move(firstId));
    EXPECT_EQ(runTask(std::move(secondId)), id);
    // The pattern is that of a random UUID: the third group starts with the version digit 4 and
    // the fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$").match(id).hasMatch())
        << id.toStdString();
    EXPECT_EQ(stored(*store, "pos.local.company_id"), id);

    auto firstKey = secrets.databaseKey();
    auto secondKey = secrets.databaseKey();
    const QByteArray key = runTask(std::move(firstKey));
    EXPECT_EQ(runTask(std::move(secondKey)), key);
    EXPECT_EQ(key.size(), 32);
    // The store holds text, so the 32 raw bytes are kept as base64.
    EXPECT_EQ(stored(*store, "pos.local.db_key"), QString::fromLatin1(key.toBase64()));
}

TEST_F(TillSecretsTest, WithAFailingKeyPlugInTheSoftwareKeyIsStoredAloneAndComesBack)
{
    // Nothing answers on this channel, so asking for a plug-in key fails and a software key is
    // made instead.
    const std::shared_ptr<DeviceSigner> made = runTask(secrets.deviceKey("pos-00a1b2"));
    EXPECT_EQ(made->deviceId(), QStringLiteral("pos-00a1b2"));
    // No alias or public key entry may be left by the failed attempt, since those two mark a key
    // held by the plug-in.
    EXPECT_EQ(storedKeys(*store), QStringList{"pos.local.device_key"});
    EXPECT_EQ(bytes::fromBase64(stored(*store, "pos.local.device_key").toStdString()).size(), 32);

    const std::shared_ptr<DeviceSigner> again = runTask(secretsWith(noPlugin).deviceKey("pos-00a1b2"));
    EXPECT_EQ(again->publicKey(), made->publicKey());
    const QByteArray signature = runTask(again->sign("sale"));
    // The reopened key signs and the first key's public half verifies, which shows that the
    // private part survived storage.
    EXPECT_TRUE(verifyP256(made->publicKey(), "sale", signature));
    EXPECT_EQ(storedKeys(*store), QStringList{"pos.local.device_key"});
}

TEST_F(TillSecretsTest, AKeyOfTheKeyPlugInIsStoredByItsAliasAndPublicKey)
{
    Messenger channel;
    auto items = std::make_shared<sigilbox::MemoryKeyItemStore>();
    // Registers the plug-in on the channel, so the same request that fell back to software above
    // now succeeds.
    const sigilbox::SigilboxPlugin plugin(channel, items, std::make_shared<sigilbox::ScriptedPresenceGate>());

    const std::shared_ptr<DeviceSigner> made = runTask(secretsWith(channel).deviceKey("pos-00a1b2"));
    // Only the alias and the public key are stored; the private key stays with the plug-in, and no
    // software key entry appears.
    EXPECT_EQ(storedKeys(*store), (QStringList{"pos.local.device_key_alias", "pos.local.device_key_public"}));
    EXPECT_EQ(stored(*store, "pos.local.device_key_alias"), QStringLiteral("device.pos-00a1b2"));
    EXPECT_EQ(stored(*store, "pos.local.device_key_public"), QString::fromLatin1(made->publicKey().toBase64()));
    EXPECT_EQ(items->items().size(), 1u);

    // The next start signs with the same plug-in key, and makes none.
    const std::shared_ptr<DeviceSigner> again = runTask(secretsWith(channel).deviceKey("pos-00a1b2"));
    EXPECT_EQ(again->publicKey(), made->publicKey());
    EXPECT_TRUE(verifyP256(made->publicKey(), "sale", runTask(again->sign("sale"))));
    // Still one item, so the second start found the key by its alias instead of creating another.
    EXPECT_EQ(items->items().size(), 1u);
}

TEST_F(TillSecretsTest, AStoredSoftwareKeyIsRebuiltFromItsScalar)
{
    const P256SoftwareKey key = TestCompany::keyFor("pos-00a1b2", 77);
    // Puts the entry in place by hand before any key is asked for, so deviceKey has to read it
    // rather than make its own.
    runTask(store->write(defaultStoreService, "pos.local.device_key", QString::fromLatin1(key.privateScalar().toBase64())));
    const std::shared_ptr<DeviceSigner> opened = runTask(secrets.deviceKey("pos-00a1b2"));
    // A matching public key proves that the scalar was used as it stands; a newly made key would
    // differ.
    EXPECT_EQ(opened->publicKey(), key.publicKey());
    EXPECT_EQ(opened->deviceId(), QStringLiteral("pos-00a1b2"));
}

} // namespace
} // namespace kuvra
