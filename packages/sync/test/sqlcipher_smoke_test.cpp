// The database layer must be SQLCipher 4 on a modern SQLite, never a plain SQLite that would
// write the company's data in the clear.
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// Owns one raw connection from construction to destruction, so the braces in the test decide when
// the file is closed. Key it before the first statement that reads or writes a page.
class Database {
public:
    explicit Database(const QString &path)
    {
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db_), SQLITE_OK);
    }
    ~Database() { sqlite3_close(db_); }

    int exec(const std::string &sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

    std::string text(const std::string &sql)
    {
        sqlite3_stmt *statement = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
            out = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return out;
    }

    // The x'...' form hands over 64 hex digits as the raw 32-byte key, with no passphrase
    // derivation. SQLITE_OK here does not mean the key fits: SQLCipher first uses it when a page
    // is read, so a wrong key shows up only in the next query.
    void key(const char *hex) { ASSERT_EQ(exec(std::string("PRAGMA key = \"x'") + hex + "'\""), SQLITE_OK); }

private:
    sqlite3 *db_ = nullptr;
};

constexpr char goodKey[] = "2dd29ca851e7b56e4697b0e1f08507293d761a05ce4d1b628663f411a8086d99";
constexpr char wrongKey[] = "0000000000000000000000000000000000000000000000000000000000000001";

TEST(SqlCipher, EncryptsRefusesAWrongKeyAndSpeaksModernSql)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("till.db");
    {
        Database db(path);
        db.key(goodKey);
        EXPECT_EQ(db.text("PRAGMA cipher_version").rfind("4.14", 0), 0u) << db.text("PRAGMA cipher_version");
        EXPECT_EQ(db.text("SELECT sqlite_version()").rfind("3.51", 0), 0u);
        ASSERT_EQ(db.exec("CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER)"), SQLITE_OK);
        // The first insert meets no conflict and stores 1; the second hits the same id and adds, 1
        // + 5 = 6.
        ASSERT_EQ(db.exec("INSERT INTO t VALUES ('a', 1) ON CONFLICT(id) DO UPDATE SET n = n + excluded.n"), SQLITE_OK);
        ASSERT_EQ(db.exec("INSERT INTO t VALUES ('a', 5) ON CONFLICT(id) DO UPDATE SET n = n + excluded.n"), SQLITE_OK);
        EXPECT_EQ(db.text("SELECT n FROM t WHERE id = 'a'"), "6");
    }

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(16);
    EXPECT_EQ(head.size(), 16);
    // The explicit length of 16 includes the closing NUL of the plain SQLite header.
    EXPECT_NE(head, QByteArray("SQLite format 3\0", 16));
    EXPECT_FALSE(file.readAll().contains("CREATE TABLE"));

    {
        Database db(path);
        db.key(wrongKey);
        EXPECT_EQ(db.exec("SELECT count(*) FROM sqlite_master"), SQLITE_NOTADB);
    }
    {
        Database db(path);
        db.key(goodKey);
        EXPECT_EQ(db.text("SELECT n FROM t WHERE id = 'a'"), "6");
    }
}

} // namespace
