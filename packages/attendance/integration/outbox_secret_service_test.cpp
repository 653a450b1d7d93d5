// The punch outbox over the person vault in a real Secret Service. Run only inside a private
// D-Bus session with its own unlocked keyring (see the package's CMakeLists).
#include "attendance/outbox/punch_outbox.h"

#include "head_link/keychain_store.h"
#include "head_link/secure_storage_vault.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>

namespace kuvra {
namespace {

using testing::runTask;

// Decides which role a run of this one binary plays: the parent test sets it only in the child's
// environment, and each test skips itself when it finds the other role.
const char *childVariable = "KUVRA_OUTBOX_CHILD";

// Puts the vault behind the store interface the outbox expects. Each instance opens its own
// KeychainStore, so two instances share data only through the keyring.
class VaultStore final : public KeyValueStore {
public:
    VaultStore() : vault_(personVaultService, std::make_shared<KeychainStore>()) {}

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        auto reading = vault_.read(std::move(key));
        co_return co_await reading;
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        auto writing = vault_.write(std::move(key), std::move(value));
        co_await writing;
    }

private:
    SecureStorageVault vault_;
};

const Moment eight = momentFromMs(1'772'326'800'000);

// The child's part: one draft added, its id reported the moment add completes, then it waits to
// be killed.
TEST(OutboxChild, AddsOneDraftAndWaitsToBeKilled)
{
    // An ordinary run must skip this test, or it would sit in the one-minute wait below.
    if (!qEnvironmentVariableIsSet(childVariable))
        GTEST_SKIP() << "run by the parent test only";
    PunchOutbox outbox(std::make_shared<VaultStore>());
    const PunchDraft draft = runTask(outbox.add(QStringLiteral("out"), eight, std::nullopt));
    std::printf("added %s\n", draft.id.toStdString().c_str());
    // Standard output into a pipe is block buffered, so without the flush the line would stay in
    // memory and be lost with the kill.
    std::fflush(stdout);
    testing::spinUntil([] { return false; }, std::chrono::minutes(1));
}

TEST(OutboxOverTheSecretService, ADraftWhoseAddCompletedOutlivesASigkill)
{
    if (qEnvironmentVariableIsSet(childVariable))
        GTEST_SKIP();
    const PunchDraft earlier
        = runTask(PunchOutbox(std::make_shared<VaultStore>()).add(QStringLiteral("in"), eight, std::nullopt));

    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=OutboxChild.AddsOneDraftAndWaitsToBeKilled")});
    QString added;
    // Waiting also ends when the child stops by itself, so an early exit fails at the check on
    // added instead of using up the timeout.
    ASSERT_TRUE(testing::spinUntil([&] {
        child.waitForReadyRead(10);
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            // The test runner's own output arrives on the same pipe, so only the prefixed line
            // counts; "added 42" yields "42".
            if (line.startsWith(QStringLiteral("added ")))
                added = line.mid(6);
        }
        return !added.isEmpty() || child.state() == QProcess::NotRunning;
    }));
    child.kill(); // SIGKILL, right after the add completed
    child.waitForFinished();
    ASSERT_FALSE(added.isEmpty()) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // A fresh outbox and store read back what the keyring holds. The count of two needs a keyring
    // without drafts at the start.
    const auto drafts = runTask(PunchOutbox(std::make_shared<VaultStore>()).drafts());
    ASSERT_EQ(drafts.size(), 2u);
    EXPECT_EQ(drafts[0], earlier);
    EXPECT_EQ(drafts[1].id, added);
    EXPECT_EQ(drafts[1].kind, QStringLiteral("out"));
}

} // namespace
} // namespace kuvra
