/*
 * Tests the vaults that keep text values by key. SecureStorageVault works over a store addressed
 * by service and key, and carries values over from the default service to its own; its table seeds
 * a memory store, runs one operation and compares all that the store then holds. MemoryVault is
 * tested without a store.
 */
#include "head_link/memory_secure_store.h"
#include "head_link/memory_vault.h"
#include "head_link/secure_storage_vault.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::runTask;
using Entries = QHash<QPair<QString, QString>, QString>;

const QString current = QStringLiteral("Kuvra Work");
const QString previous = defaultStoreService;

// A read falls back to the old service only if the current one has no value, and then moves what
// it finds. Remove has to take both copies: if the old one stayed, the next read would bring the
// removed value back.
TEST(SecureStorageVault, MovesValuesFromTheDefaultService)
{
    enum class Op { read, write, remove };
    struct Case {
        const char *name;
        Entries before;
        Op op;
        std::optional<QString> answer; // of a read
        Entries after;
    };
    const std::vector<Case> cases = {
        {"only under the old name: moved on read", {{{previous, "k"}, "old"}}, Op::read, "old",
         {{{current, "k"}, "old"}}},
        {"under both: current wins, old copy stays", {{{previous, "k"}, "old"}, {{current, "k"}, "new"}},
         Op::read, "new", {{{previous, "k"}, "old"}, {{current, "k"}, "new"}}},
        {"absent: none, nothing written", {{{previous, "other"}, "x"}}, Op::read, std::nullopt,
         {{{previous, "other"}, "x"}}},
        {"write clears the old copy", {{{previous, "k"}, "old"}, {{previous, "j"}, "j"}}, Op::write, {},
         {{{current, "k"}, "written"}, {{previous, "j"}, "j"}}},
        {"remove takes both copies", {{{previous, "k"}, "old"}, {{current, "k"}, "new"}}, Op::remove, {}, {}},
        {"remove of a key only under the old name", {{{previous, "k"}, "old"}}, Op::remove, {}, {}},
        {"remove of an absent key", {{{current, "j"}, "j"}}, Op::remove, {}, {{{current, "j"}, "j"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<MemorySecureStore>();
        // Seeded past the vault, which would put everything under its own service.
        for (auto it = c.before.cbegin(); it != c.before.cend(); ++it)
            runTask(store->write(it.key().first, it.key().second, it.value()));
        SecureStorageVault vault(current, store);
        switch (c.op) {
        case Op::read:
            EXPECT_EQ(runTask(vault.read("k")), c.answer);
            break;
        case Op::write:
            runTask(vault.write("k", "written"));
            break;
        case Op::remove:
            runTask(vault.remove("k"));
            break;
        }
        // Comparing the whole store also catches changes to other keys, such as "j".
        EXPECT_EQ(store->entries(), c.after);
    }
}

// Here the old and the current service are the same, so clearing the old copy after a write would
// delete the value just written.
TEST(SecureStorageVault, AVaultUnderTheDefaultServiceKeepsItsValues)
{
    auto store = std::make_shared<MemorySecureStore>();
    SecureStorageVault vault(defaultStoreService, store);
    runTask(vault.write("k", "v"));
    EXPECT_EQ(runTask(vault.read("k")), QStringLiteral("v"));
    EXPECT_EQ(store->entries(), (Entries{{{previous, "k"}, "v"}}));
}

// A store whose every call fails, as a locked or missing keychain does.
class FailingStore final : public SecureStore {
public:
    // The co_return is never reached, but it makes the body a coroutine, so the error comes out
    // when the task is awaited.
    QCoro::Task<std::optional<QString>> read(QString, QString) override { throw KeychainError("locked"); co_return {}; }
    QCoro::Task<void> write(QString, QString, QString) override { throw KeychainError("locked"); co_return; }
    QCoro::Task<void> remove(QString, QString) override { throw KeychainError("locked"); co_return; }
};

// A locked keychain must not look like an absent key, so the error passes through instead of
// becoming an empty answer.
TEST(SecureStorageVault, KeychainFailuresReachTheCaller)
{
    SecureStorageVault vault(current, std::make_shared<FailingStore>());
    EXPECT_THROW(runTask(vault.read("k")), KeychainError);
    EXPECT_THROW(runTask(vault.write("k", "v")), KeychainError);
    EXPECT_THROW(runTask(vault.remove("k")), KeychainError);
}

TEST(MemoryVault, ReadsWritesAndRemoves)
{
    MemoryVault vault({{"a", "1"}});
    EXPECT_EQ(runTask(vault.read("a")), QStringLiteral("1"));
    runTask(vault.write("b", "2"));
    runTask(vault.remove("a"));
    // Removing a key that is not there is no error and changes nothing.
    runTask(vault.remove("absent"));
    EXPECT_EQ(vault.values(), (QMap<QString, QString>{{"b", "2"}}));
    EXPECT_EQ(runTask(vault.read("a")), std::nullopt);
}

} // namespace
} // namespace kuvra
