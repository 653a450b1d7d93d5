/*
 * Joins the app's HardwareSigilbox and HardwareApprovalKeys to the Linux key plug-in over one
 * messenger, with no display or keyring needed. The tests act through the app's classes, then look
 * at the shared store and presence gate to see what the plug-in kept and whom it asked. They cover
 * silent device keys, prompted approval keys, and what is left when presence or the key store is
 * not available.
 */
#include "head_link/hardware_approval_keys.h"
#include "head_link/hardware_sigilbox.h"
#include "sigilbox/device_key_errors.h"
#include "sigilbox/sigilbox.h"

#include "sigilbox_plugin/memory_key_item_store.h"
#include "sigilbox_plugin/scripted_presence_gate.h"
#include "sigilbox_plugin/sigilbox_plugin.h"

#include "support/run_task.h"
#include "sync/crypto_util.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::runTask;
using Presence = sigilbox::PresenceOutcome;

// The app side against the real Linux key plug-in, with its keys in memory and presence
// answered by a script.
class LinuxKeyPluginTest : public ::testing::Test {
protected:
    Messenger messenger;
    // Shared with the plug-in, so a test can change the store's or the gate's behaviour, or
    // inspect it, while the plug-in is using it.
    std::shared_ptr<sigilbox::MemoryKeyItemStore> store = std::make_shared<sigilbox::MemoryKeyItemStore>();
    std::shared_ptr<sigilbox::ScriptedPresenceGate> presence = std::make_shared<sigilbox::ScriptedPresenceGate>();
    sigilbox::SigilboxPlugin plugin{messenger, store, presence};
    Sigilbox keys{messenger};
};

TEST_F(LinuxKeyPluginTest, DeviceKeySignsSilentlyAndReopensFromItsReference)
{
    HardwareSigilbox keyring(keys);
    const DeviceKeyPair made = runTask(keyring.create(QStringLiteral("d1")));
    // An assertion that stops the test, because the next line dereferences the pointer.
    ASSERT_TRUE(made.ref.as<PlatformKeyRef>());
    EXPECT_EQ(made.ref.as<PlatformKeyRef>()->alias, QStringLiteral("device.d1"));
    const QByteArray publicKey = made.signer->publicKey();
    ASSERT_TRUE(isValidP256Point(publicKey));

    // Reopened as after a restart: from the stored reference and the certificate's key.
    const auto reopened = keyring.open(QStringLiteral("d1"), DeviceKeyRef::fromJson(made.ref.toJson()), publicKey);
    for (const auto &signer : {made.signer, reopened}) {
        for (const QByteArray &message : {QByteArray("open calls"), QByteArray("command 2")}) {
            const QByteArray signature = runTask(signer->sign(message));
            // 64 bytes is the raw form, 32 for r and 32 for s.
            EXPECT_EQ(signature.size(), 64);
            EXPECT_TRUE(verifyP256(publicKey, message, signature));
        }
    }
    // Covers creation, reopening and all four signatures: none of them may prompt.
    EXPECT_TRUE(presence->asked().isEmpty());
}

TEST_F(LinuxKeyPluginTest, ApprovalKeyAsksForPresenceOnEverySignature)
{
    HardwareApprovalKeys approvals(keys);
    const auto publicKey = runTask(approvals.create(QStringLiteral("d1")));
    ASSERT_TRUE(publicKey);
    const auto signer = approvals.signer(QStringLiteral("d1"), *publicKey, [](const QByteArray &message) {
        return QStringLiteral("Approve ") + QString::fromUtf8(message);
    });

    for (const QByteArray &message : {QByteArray("expense 7"), QByteArray("leave 3")})
        EXPECT_TRUE(verifyP256(*publicKey, message, runTask(signer->sign(message))));
    // Exactly two prompts, in signing order, so creating the key asked nothing and the first
    // consent was not reused for the second signature.
    EXPECT_EQ(presence->asked(), QStringList({"Approve expense 7", "Approve leave 3"}));

    presence->script({Presence::Kind::Cancelled, QStringLiteral("Dismissed")});
    // A try block instead of EXPECT_THROW, because the text is checked as well as the type.
    try {
        runTask(signer->sign("leave 4"));
        ADD_FAILURE() << "signed without presence";
    } catch (const DeviceKeyCancelled &error) {
        EXPECT_STREQ(error.what(), "DeviceKeyCancelled: Dismissed");
    }

    runTask(approvals.remove(QStringLiteral("d1")));
    // The signer object outlives its key; it fails only when it is used.
    EXPECT_THROW(runTask(signer->sign("leave 5")), DeviceKeyUnavailable);
    // Removing a second time must succeed, so callers need not know whether the key still exists.
    EXPECT_NO_THROW(runTask(approvals.remove(QStringLiteral("d1"))));
}

TEST_F(LinuxKeyPluginTest, WithoutAWayToAskTheOwnerOnlyTheDeviceKeyIsMade)
{
    presence->setAvailable(false);
    EXPECT_EQ(runTask(HardwareApprovalKeys(keys).create(QStringLiteral("d1"))), std::nullopt);
    const DeviceKeyPair device = runTask(HardwareSigilbox(keys).create(QStringLiteral("d1")));
    EXPECT_TRUE(device.ref.as<PlatformKeyRef>());
    // The single item is the device key: the refused approval key left nothing behind in the
    // store.
    EXPECT_EQ(store->items().size(), 1u);
}

TEST_F(LinuxKeyPluginTest, ALockedKeyStoreGivesASoftwareDeviceKeyAndNoApprovalKey)
{
    // From here the store reports an error. The device key falls back to software, while an
    // approval key has no software substitute and is simply absent.
    store->failWith({sigilbox::keyStatus::notAvailable, QStringLiteral("Keyring locked")});
    const DeviceKeyPair device = runTask(HardwareSigilbox(keys).create(QStringLiteral("d1")));
    ASSERT_TRUE(device.ref.as<SoftwareKeyRef>());
    EXPECT_TRUE(verifyP256(device.signer->publicKey(), "m", runTask(device.signer->sign("m"))));
    EXPECT_EQ(runTask(HardwareApprovalKeys(keys).create(QStringLiteral("d1"))), std::nullopt);
}

} // namespace
} // namespace kuvra
