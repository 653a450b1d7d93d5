// The till's keychain entries against a real Secret Service. Run only inside a private D-Bus
// session with its own unlocked keyring (see the package's CMakeLists), never against the
// user's keyring.
#include "pos_till/till_secrets.h"

#include "head_link/keychain_store.h"
#include "method_channel/messenger.h"
#include "support/run_task.h"
#include "sync/signing.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::runTask;

TEST(TillSecretsSecretService, KeepsTheKeysAcrossStartsAndForgetsOnlyTheEnrolment)
{
    Messenger noKeyPlugin;
    auto store = std::make_shared<KeychainStore>();
    const QByteArray databaseKey = runTask(TillSecrets(store, HardwareSigilbox(Sigilbox(noKeyPlugin))).databaseKey());
    const QString company = runTask(TillSecrets(store, HardwareSigilbox(Sigilbox(noKeyPlugin))).companyId());
    const QByteArray publicKey =
        runTask(TillSecrets(store, HardwareSigilbox(Sigilbox(noKeyPlugin))).deviceKey("pos-00a1b2"))->publicKey();

    // The next start reads the same values from the keyring.
    const TillSecrets later(store, HardwareSigilbox(Sigilbox(noKeyPlugin)));
    EXPECT_EQ(runTask(later.databaseKey()), databaseKey);
    EXPECT_EQ(runTask(later.companyId()), company);
    EXPECT_EQ(runTask(later.deviceKey("pos-00a1b2"))->publicKey(), publicKey);
    EXPECT_EQ(runTask(store->read(defaultStoreService, "pos.local.db_key")), QString::fromLatin1(databaseKey.toBase64()));

    runTask(later.forgetEnrolment());
    EXPECT_EQ(runTask(later.enrolment()), std::nullopt);
    EXPECT_NE(runTask(later.companyId()), company);
    EXPECT_EQ(runTask(later.databaseKey()), databaseKey);
}

} // namespace
} // namespace kuvra
