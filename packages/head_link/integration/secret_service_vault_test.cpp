// The person vault against a real Secret Service. Run only inside a private D-Bus session with
// its own unlocked keyring (see the package's CMakeLists), never against the user's keyring.
#include "head_link/keychain_store.h"
#include "head_link/secure_storage_vault.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::runTask;

const QString service = QStringLiteral("Kuvra Work test");

TEST(SecretServiceVault, KeepsMovesAndRemovesValues)
{
    auto store = std::make_shared<KeychainStore>();
    {
        SecureStorageVault vault(service, store);
        runTask(vault.write("shell.state", QStringLiteral("{\"v\": \"é\"}")));
    }
    SecureStorageVault reopened(service, store);
    EXPECT_EQ(runTask(reopened.read("shell.state")), QStringLiteral("{\"v\": \"é\"}"));

    // A value an earlier build left under the default service moves on its first read.
    runTask(store->write(defaultStoreService, "kuvra.terms", "3"));
    EXPECT_EQ(runTask(reopened.read("kuvra.terms")), QStringLiteral("3"));
    EXPECT_EQ(runTask(store->read(service, "kuvra.terms")), QStringLiteral("3"));
    EXPECT_EQ(runTask(store->read(defaultStoreService, "kuvra.terms")), std::nullopt);

    runTask(reopened.remove("shell.state"));
    EXPECT_EQ(runTask(SecureStorageVault(service, store).read("shell.state")), std::nullopt);

    // Absent everywhere: removing it succeeds, and so does every write (which clears the
    // default service's copy that is not there).
    EXPECT_NO_THROW(runTask(reopened.remove("never.written")));
    EXPECT_NO_THROW(runTask(reopened.write("attendance.consent", "yes")));
    runTask(reopened.remove("kuvra.terms"));
    runTask(reopened.remove("attendance.consent"));
}

} // namespace
} // namespace kuvra
