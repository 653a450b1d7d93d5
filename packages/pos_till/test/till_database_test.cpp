// The till's database file: where it lies, its name, and that it opens only with its own key.
#include "pos_till/till_database.h"
#include "pos_till/till_secrets.h"

#include "head_link/memory_secure_store.h"
#include "head_link/secure_store.h"
#include "method_channel/messenger.h"
#include "support/run_task.h"
#include "sync/errors.h"
#include "sync/sqlite_database.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::runTask;

class TillDatabaseTest : public ::testing::Test {
protected:
    std::unique_ptr<SqliteDatabase> open(const QString &name)
    {
        return runTask(openTillDatabase(secrets, name, folder));
    }

    // "opened", or the failure as "Name: message".
    std::string failureOf(const QString &name)
    {
        try {
            // The returned database is dropped at once, which closes the file again.
            open(name);
            return "opened";
        } catch (const KuvraError &error) {
            return error.what();
        }
    }

    QTemporaryDir dir;
    // No test creates this nested folder, so opening a database has to make it.
    const QString folder = dir.filePath("support/Kuvra Work");
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    Messenger noPlugin;
    TillSecrets secrets{store, HardwareSigilbox(Sigilbox(noPlugin))};
};

TEST(TillDatabaseFileName, NamesTheCompanyOnceEnrolled)
{
    EXPECT_EQ(tillDatabaseFileName(std::nullopt), QStringLiteral("till.db"));
    EXPECT_EQ(tillDatabaseFileName(QStringLiteral("co-test")), QStringLiteral("till-co-test.db"));
}

TEST_F(TillDatabaseTest, IsEncryptedWithTheStoredKeyAndOpensAgainWithIt)
{
    {
        // The inner block closes the database before the raw file is read. SQLite then moves the
        // write-ahead log into the main file, so the search for the text below looks where the row
        // really lies.
        const auto database = open("till-co-test.db");
        database->execute("CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT); INSERT INTO notes VALUES ('n1', 'secret sale');");
    }
    QFile file(folder + "/till-co-test.db");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_NE(content.left(16), QByteArray("SQLite format 3\0", 16));
    EXPECT_FALSE(content.contains("secret sale"));

    const auto reopened = open("till-co-test.db");
    SqliteStatement read(reopened->handle(), "SELECT body FROM notes");
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.textAt(0), QStringLiteral("secret sale"));

    // Every opening has the till's larger page cache and the write-ahead log.
    SqliteStatement cache(reopened->handle(), "PRAGMA cache_size");
    ASSERT_TRUE(cache.step());
    // SQLite takes a negative cache_size as an amount in KiB and a positive one as a number of
    // pages, hence the minus sign.
    EXPECT_EQ(cache.intAt(0), -tillCacheKiB);
    SqliteStatement journal(reopened->handle(), "PRAGMA journal_mode");
    ASSERT_TRUE(journal.step());
    EXPECT_EQ(journal.textAt(0), QStringLiteral("wal"));
}

TEST_F(TillDatabaseTest, AKeyThatDoesNotOpenTheFileFailsTheOpening)
{
    open("till.db")->execute("CREATE TABLE notes (id TEXT PRIMARY KEY);");
    // A key of the right length, 32 bytes, but another value, so the entry itself still reads well
    // and the failure comes from the database.
    runTask(store->write(defaultStoreService, "pos.local.db_key", QString::fromLatin1(QByteArray(32, '\x07').toBase64())));
    EXPECT_EQ(failureOf("till.db"), "StateError: The database key does not open this database");
}

TEST_F(TillDatabaseTest, ANameThatLeadsOutOfTheFolderIsRefused)
{
    // The cases are a slash, a backslash, a bare ".." and an empty name. The name is refused
    // before it is joined to the folder, and the same error is expected for the whole list.
    for (const char *name : {"till-../../x.db", "till-a/b.db", "till-a\\b.db", "..", ""})
        EXPECT_EQ(failureOf(QString::fromUtf8(name)), "ArgumentError: Not a plain file name") << name;
    EXPECT_FALSE(QFile::exists(dir.filePath("x.db")));
}

} // namespace
} // namespace kuvra
