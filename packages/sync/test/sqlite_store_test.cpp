// The store against real SQLCipher files: what it writes, what it projects, what a failure leaves
// behind, and what survives a process killed in the middle of a stream of commits.
#include "sync_store_fixture.h"

#include "sync/errors.h"
#include "sync/sqlite_database.h"
#include "sync/sqlite_store.h"

#include "support/killed_child.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace kuvra {
namespace {

using testing::KilledChild;
using testing::openTillDatabase;
using testing::query;
using testing::ReportDone;
using testing::runUntilKilled;
using testing::storedState;
using testing::tillManifest;

// The counter is fixed at 0, so tests can spell out the stored text: stamp(1000) is written as
// 000000000001000-00000-pos-a.
Hlc stamp(std::int64_t millis, const char *node = "pos-a") { return Hlc(millis, 0, QString::fromLatin1(node)); }

// A batch of n placeholder changes; the store keeps it whole and does not read its changes' rows.
ChangeBatch batchOf(const SyncScope &scope, const QString &author, std::int64_t seqFrom, int n, std::int64_t millis = 1000)
{
    // Changes are one millisecond apart and numbered upward from seqFrom. batchOf(kiosk, "pos-a",
    // 3, 2, 5000) therefore covers numbers 3 and 4, and its newest stamp is 5001.
    std::vector<Change> changes;
    for (int i = 0; i < n; ++i)
        changes.emplace_back(Hlc(millis + i, 0, author), "notes", QStringLiteral("n%1").arg(seqFrom + i), ChangeOp::update,
                             SyncColumns{{"body", QStringLiteral("x")}});
    return ChangeBatch({.minApp = "1.2.0", .company = "co-test", .scope = scope, .author = author, .seqFrom = seqFrom,
                        .changes = std::move(changes)});
}

// With deletedAt set the row is a dead one that still carries its body and the body's stamp, which
// is how the store is expected to keep it.
RowState note(const QString &body, std::int64_t millis, std::optional<Hlc> deletedAt = std::nullopt)
{
    return RowState({{"body", ColumnValue{body, stamp(millis)}}}, std::move(deletedAt));
}

// Records the text of every statement the connection runs.
class StatementLog {
public:
    // SQLite keeps the raw this pointer, so the log must stay at one address and must end before
    // the connection closes. Declaring it after the database gives that order.
    explicit StatementLog(const SqliteDatabase &database) : db_(database.handle())
    {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementLog::record, this);
    }
    // An empty mask and a null callback switch tracing off, so later statements cannot call into a
    // destroyed log.
    ~StatementLog() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }

    const std::vector<std::string> &texts() const { return texts_; }
    void clear() { texts_.clear(); }

private:
    // For SQLITE_TRACE_STMT the last argument is the SQL before parameters are expanded, so bound
    // values show up as question marks. The text is copied because the pointer is good only during
    // the callback.
    static int record(unsigned, void *self, void *, void *text)
    {
        static_cast<StatementLog *>(self)->texts_.emplace_back(static_cast<const char *>(text));
        return 0;
    }

    sqlite3 *db_;
    std::vector<std::string> texts_;
};

// Member order matters: the directory must exist before the database is opened in it, and the
// store refers to the database. Destruction runs the other way, closing the connection before the
// directory is removed. Each test gets its own set.
class SqliteStoreTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("till.db"); }

    QTemporaryDir dir;
    SqliteDatabase database = openTillDatabase(path());
    SqliteSyncStore store{database, tillManifest()};
    const SyncScope kiosk = SyncScope::kiosk("b1");
};

TEST(SqliteStoreHardening, KeysTheFileAndRefusesWrongOrShortKeysWithTheirTexts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("till.db");
    {
        SqliteDatabase database = openTillDatabase(path);
        SqliteSyncStore store(database, tillManifest());
        store.commit(batchOf(SyncScope::kiosk("b1"), "pos-a", 1, 1),
                     {{RowKey{"notes", "n1"}, note("plaintext canary", 1000)}});
    }

    // The block above has closed its connection, so these are the bytes left on disk. The canary
    // would appear in a plain file as row content, and _sync_rows as a table name in the schema.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.startsWith(QByteArray("SQLite format 3\0", 16)));
    EXPECT_FALSE(bytes.contains("plaintext canary"));
    EXPECT_FALSE(bytes.contains("_sync_rows"));

    {
        SqliteDatabase database = SqliteDatabase::open(path);
        QByteArray wrong = testing::databaseKey();
        // Flipping one bit keeps the length at 32, so the refusal must come from the key not
        // fitting the file and not from the length check.
        wrong[0] = char(wrong[0] ^ 1);
        try {
            hardenDatabase(database, wrong);
            FAIL() << "a wrong key opened the database";
        } catch (const StateError &error) {
            EXPECT_STREQ(error.what(), "StateError: The database key does not open this database");
        }
    }
    {
        SqliteDatabase database = SqliteDatabase::open(path);
        const StatementLog log(database);
        try {
            hardenDatabase(database, testing::databaseKey().left(31));
            FAIL() << "a 31-byte key was taken";
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.message(), "The database key is 32 bytes");
        }
        // The length has to be checked before any SQL runs, and the empty log proves it. front()
        // is evaluated only when the expectation fails, when there is at least one text to show.
        EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    }
    {
        SqliteDatabase database = openTillDatabase(path);
        // With secure_delete on, SQLite overwrites deleted content with zeros. The canary query
        // then shows that the two refused keys did the file no harm.
        EXPECT_EQ(query(database, "PRAGMA secure_delete"), std::vector<std::string>{"1"});
        EXPECT_EQ(query(database, "SELECT body FROM notes"), std::vector<std::string>{"plaintext canary"});
    }
}

// Page-sized blocks SQLite gives back (a B-tree split takes two) are kept for reuse rather than
// returned through the cipher's allocator each time; a kept block must come back wiped, whatever
// it held, while blocks of other sizes go their usual way.
TEST(SqliteMemory, BlocksKeptForReuseComeBackWiped)
{
    QTemporaryDir dir;
    SqliteDatabase database = openTillDatabase(dir.filePath("till.db"));
    void *first = sqlite3_malloc(6000);
    ASSERT_NE(first, nullptr);
    // The request for 6000 bytes is rounded up to 8192 when the block-keeping allocator is in
    // place. SQLite accepts a new allocator only before it is initialized, so another size means
    // there is nothing to test in this process.
    if (sqlite3_msize(first) != 8192) {
        sqlite3_free(first);
        GTEST_SKIP() << "SQLite was started in this process before any database was opened here";
    }
    // A non-zero fill makes leftovers visible. The next request is for 5000 bytes, which rounds up
    // to the same 8192, so the kept block should answer it.
    std::memset(first, 0xa5, 6000);
    sqlite3_free(first);
    auto *second = static_cast<unsigned char *>(sqlite3_malloc(5000));
    ASSERT_EQ(second, first) << "a kept block of the same size is handed out again";
    // All 8192 bytes are checked, not just the 5000 asked for. The equal address above matters:
    // without it, zeros could simply come from fresh memory.
    EXPECT_TRUE(std::all_of(second, second + 8192, [](unsigned char byte) { return byte == 0; }));
    sqlite3_free(second);

    void *small = sqlite3_malloc(100);
    EXPECT_LT(sqlite3_msize(small), 4096);
    sqlite3_free(small);
    // The database still works over the kept blocks, rows splitting pages included.
    database.execute("BEGIN");
    // About 400 KB of bodies spread over many pages, which forces repeated splits and so repeated
    // use of the kept blocks.
    for (int i = 0; i < 2000; ++i)
        database.execute("INSERT INTO notes (id, body) VALUES ('n" + std::to_string(i) + "', '" + std::string(200, 'x') + "')");
    database.execute("COMMIT");
    EXPECT_EQ(query(database, "SELECT count(*) FROM notes"), std::vector<std::string>{"2000"});
}

TEST(SqliteStoreConstruction, RefusesOnlyTableNamesReservedForBookkeeping)
{
    QTemporaryDir dir;
    SqliteDatabase database = openTillDatabase(dir.filePath("till.db"));
    const struct {
        const char *table;
        // The whole prefix _sync_ is reserved, not a list of existing tables: _sync_extra is
        // refused too. sync_extra lacks the leading underscore and _syncextra the second one, so
        // both are free for the app.
        bool refused;
    } cases[] = {{"_sync_rows", true}, {"_sync_extra", true}, {"sync_extra", false}, {"_syncextra", false}, {"notes", false}};
    for (const auto &c : cases) {
        SyncManifest manifest({{c.table, TableSpec{}}});
        if (!c.refused) {
            EXPECT_NO_THROW(SqliteSyncStore(database, manifest)) << c.table;
            continue;
        }
        try {
            SqliteSyncStore store(database, manifest);
            ADD_FAILURE() << c.table << " was taken";
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.message(), "Reserved table name");
            EXPECT_EQ(error.argument(), "manifest");
            EXPECT_EQ(error.offendingValue(), c.table);
        }
    }
}

TEST_F(SqliteStoreTest, ReopensAndReadsBackEverythingItWrote)
{
    const SyncScope branch = SyncScope::branch("b1");
    // One column for each kind of value: text, boolean, integer and null. The names are
    // deliberately not in alphabetical order; sorted, index 2 would be note, so finding price
    // there later proves that order is kept.
    const RowState product({{"name", ColumnValue{QStringLiteral("Kopi"), stamp(2000, "head-b1")}},
                            {"active", ColumnValue{true, stamp(2000, "head-b1")}},
                            {"price", ColumnValue{std::int64_t{15000}, stamp(2001, "head-b1")}},
                            {"note", ColumnValue{std::monostate{}, stamp(2000, "head-b1")}}});
    const RowState gone = note("old", 1000, stamp(3000));
    // The signature is filler, since the store does not verify it. It is there so that comparing
    // batches also covers signed ones.
    const ChangeBatch first = batchOf(kiosk, "pos-a", 1, 2).withSignature(QByteArray(64, 's'));
    const ChangeBatch second = batchOf(kiosk, "pos-a", 3, 2, 5000);
    store.commit(first, {{RowKey{"notes", "n1"}, note("hello", 1000)}, {RowKey{"notes", "gone"}, gone}});
    store.commit(second, {{RowKey{"products", "p1"}, product}});
    store.commit(batchOf(branch, "head-b1", 1, 1), {});

    Snapshot::Fields fields;
    fields.minApp = "1.2.0";
    fields.company = "co-test";
    fields.scope = SyncScope::company();
    fields.signer = "head-hq";
    fields.at = 7;
    fields.rows = {{RowKey{"settings", "s1"}, RowState({{"value", ColumnValue{QStringLiteral("v"), stamp(4000, "head-hq")}}})}};
    const Snapshot snapshot = testing::signedSnapshot(testing::TestCompany().head.key, fields);
    store.rebase(snapshot, true, {{RowKey{"settings", "s1"}, snapshot.rows().begin()->second}});

    const auto before = storedState(database);
    QTemporaryDir copyDir;
    SqliteDatabase reopened = openTillDatabase(path());
    const SqliteSyncStore again(reopened, tillManifest());
    // A second connection is opened on the same file while the fixture's is still open. Keying and
    // setting up the schema again must leave the stored state as it was.
    EXPECT_EQ(storedState(reopened), before);

    EXPECT_EQ(again.row(RowKey{"products", "p1"}), product);
    EXPECT_EQ(again.row(RowKey{"notes", "gone"}), gone);
    EXPECT_EQ(again.row(RowKey{"notes", "none"}), std::nullopt);
    // Column order survives the round trip.
    EXPECT_EQ(again.row(RowKey{"products", "p1"})->columns()[2].first, "price");
    // The three rows are n1, gone and p1. rowsIn includes dead rows, while liveRows below leaves
    // gone out and returns bare values without stamps.
    EXPECT_EQ(again.rowsIn({"notes", "products"}).size(), 3u);
    EXPECT_EQ(again.liveRows("notes"), (SqliteSyncStore::LiveRows{{"n1", SyncColumns{{"body", QStringLiteral("hello")}}}}));
    EXPECT_EQ(again.batchesIn(kiosk), (std::vector<ChangeBatch>{first, second}));
    // The first batch covers 1 to 2 and the second 3 to 4. A reader that holds 2 needs only the
    // second, and one that holds 4 needs neither.
    EXPECT_EQ(again.batchesAfter(kiosk, "pos-a", 2), std::vector<ChangeBatch>{second});
    EXPECT_EQ(again.batchesAfter(kiosk, "pos-a", 4), std::vector<ChangeBatch>{});
    // A page of them: a batch the peer holds part of comes again; none beginning past upTo; at most limit.
    EXPECT_EQ(again.batchesAfter(kiosk, "pos-a", 1, 4), (std::vector<ChangeBatch>{first, second}));
    // upTo limits where a batch begins, and the second begins at 3, so it is left out. In the next
    // call both would qualify and the limit of 1 cuts the page short.
    EXPECT_EQ(again.batchesAfter(kiosk, "pos-a", 0, 2), std::vector<ChangeBatch>{first});
    EXPECT_EQ(again.batchesAfter(kiosk, "pos-a", 0, 4, 1), std::vector<ChangeBatch>{first});
    EXPECT_EQ(again.versionVector(),
              VersionVector({{kiosk, {{"pos-a", 4}}}, {branch, {{"head-b1", 1}}}}));
    // The newest stamp comes from the last change of the second batch, 5000 + 1. The snapshot's
    // row at 4000 arrived later but must not pull the clock back.
    EXPECT_EQ(again.newestHlc(), Hlc(5001, 0, "pos-a"));
    const auto held = again.snapshot(SyncScope::company());
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->published);
    EXPECT_EQ(held->snapshot, snapshot);
    EXPECT_EQ(again.snapshot(kiosk), std::nullopt);
    // The batch is kept in its wire form, keys in wire order.
    EXPECT_EQ(query(reopened, "SELECT substr(batch, 1, 40) FROM _sync_batches WHERE seq_from = 1 AND author = 'pos-a'"),
              std::vector<std::string>{R"({"v":1,"minApp":"1.2.0","company":"co-te)"});
}

TEST_F(SqliteStoreTest, StoredJsonNestedTooDeepIsAFormatError)
{
    store.commit(batchOf(kiosk, "pos-a", 1, 1), {{RowKey{"notes", "n1"}, note("kept", 1000)}});
    // A parser that recurses once per bracket could exhaust the stack at this depth, so the reader
    // has to stop at its limit and throw. The text is written with direct SQL because the store
    // itself would not produce it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    database.execute("UPDATE _sync_rows SET columns = '{\"body\":" + deep + "}'");
    database.execute("UPDATE _sync_batches SET batch = '" + deep + "'");
    const std::vector<std::pair<const char *, std::function<void()>>> reads = {
        {"row", [&] { store.row(RowKey{"notes", "n1"}); }},
        {"batches", [&] { store.batchesIn(kiosk); }},
    };
    for (const auto &[name, read] : reads) {
        try {
            read();
            ADD_FAILURE() << name << " was read";
        } catch (const FormatError &error) {
            EXPECT_EQ(error.message(), "JSON nested deeper than 64 levels") << name;
        }
    }
}

TEST_F(SqliteStoreTest, TheSameBatchTwiceFailsAndChangesNothing)
{
    const ChangeBatch batch = batchOf(kiosk, "pos-a", 1, 1);
    store.commit(batch, {{RowKey{"notes", "n1"}, note("first", 1000)}});
    const auto before = storedState(database);
    // The repeated batch comes with a newer n1 and a new n2. Neither may remain, so the row writes
    // and the batch have to share one transaction.
    EXPECT_THROW(store.commit(batch, {{RowKey{"notes", "n1"}, note("second", 2000)}, {RowKey{"notes", "n2"}, note("x", 2000)}}),
                 DatabaseError);
    EXPECT_EQ(storedState(database), before);
}

TEST_F(SqliteStoreTest, AVersionNeverGoesDown)
{
    store.commit(batchOf(kiosk, "pos-a", 1, 5), {});
    // This batch covers 2 to 3, inside the range already held. It is accepted, yet the version
    // stays at 5, and the stored clock stays at 1000 + 4 = 1004 although this batch ends at 1001.
    store.commit(batchOf(kiosk, "pos-a", 2, 2), {});
    EXPECT_EQ(store.versionVector().seqOf(kiosk, "pos-a"), 5);
    EXPECT_EQ(query(database, "SELECT value FROM _sync_meta"), std::vector<std::string>{"000000000001004-00000-pos-a"});
}

TEST_F(SqliteStoreTest, OneAuthorsNumberReadAloneEqualsTheVectors)
{
    store.commit(batchOf(kiosk, "pos-a", 1, 5), {});
    store.commit(batchOf(kiosk, "pos-b", 1, 2), {});
    store.commit(batchOf(SyncScope::company(), "pos-a", 1, 7), {});
    const VersionVector vector = store.versionVector();
    // The same author stands at 5 in one scope and 7 in the other, so a lookup that ignored the
    // scope would be caught. The pairs without batches must read as 0 in both ways of asking.
    for (const auto &[scope, author] : std::vector<std::pair<SyncScope, QString>>{
             {kiosk, "pos-a"}, {kiosk, "pos-b"}, {SyncScope::company(), "pos-a"}, {SyncScope::company(), "pos-b"}, {kiosk, "pos-c"}}) {
        SCOPED_TRACE(scope.toString().toStdString() + " " + author.toStdString());
        EXPECT_EQ(store.seqOf(scope, author), vector.seqOf(scope, author));
    }
    EXPECT_EQ(store.seqOf(kiosk, "pos-a"), 5);
    EXPECT_EQ(store.seqOf(kiosk, "pos-c"), 0);
}

TEST_F(SqliteStoreTest, ACommitThatFailsHalfWayLeavesEverythingAsBefore)
{
    store.commit(batchOf(kiosk, "pos-a", 1, 1), {{RowKey{"notes", "n1"}, note("kept", 1000)}});
    const auto before = storedState(database);
    try {
        // The ghosts row is listed last, after two rows that could be written. The batch would
        // also raise the version to 4 and the clock past 9000, so the comparison below covers
        // those as well.
        store.commit(batchOf(kiosk, "pos-a", 2, 3, 9000),
                     {{RowKey{"notes", "n1"}, note("lost", 9000)},
                      {RowKey{"notes", "n2"}, note("lost", 9000)},
                      {RowKey{"ghosts", "g1"}, note("boo", 9000)}});
        FAIL() << "a row for a missing app table was committed";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), "Synced table ghosts needs an id primary key column");
    }
    EXPECT_EQ(storedState(database), before);
    // The connection is usable afterwards: the failed transaction is gone.
    store.commit(batchOf(kiosk, "pos-a", 2, 1), {{RowKey{"notes", "n2"}, note("next", 2000)}});
    // Number 2 could be used again because the failed batch left neither a batch nor a version
    // behind.
    EXPECT_EQ(query(database, "SELECT id, body FROM notes ORDER BY id"), (std::vector<std::string>{"n1|kept", "n2|next"}));
}

TEST_F(SqliteStoreTest, ProjectsRowsIntoAppTables)
{
    // The cases run in order on one database and build on each other. This row belongs to the app
    // before any sync, and its local column must outlive the updates that do not name it.
    database.execute("INSERT INTO notes (id, body, local) VALUES ('pre', 'app body', 'till only')");
    const Hlc s1 = stamp(1000);
    const Hlc later = stamp(2000);
    // The text would end a quoted literal and start a new statement if it were pasted into SQL. It
    // serves as both row id and body, so both paths must bind it.
    const QString hostile = QStringLiteral("'); DROP TABLE notes; --");
    const struct Case {
        const char *name;
        RowKey key;
        RowState state;
        std::vector<std::string> appRow; // the app table's row afterwards, or none
        std::string syncColumns;        // the stored columns JSON
        std::string statementEnd;       // how the projecting statement ends
    } cases[] = {
        {"a boolean is JSON true in the row table and 1 in the app table", {"notes", "b"},
         RowState({{"pinned", ColumnValue{true, s1}}, {"count", ColumnValue{std::int64_t{3}, s1}}}),
         {"b|NULL|1|3|NULL"}, R"({"pinned":[true,"000000000001000-00000-pos-a"],"count":[3,"000000000001000-00000-pos-a"]})",
         R"(ON CONFLICT (id) DO UPDATE SET "pinned" = excluded."pinned", "count" = excluded."count")"},
        {"only columns the app table lacks: the id alone, and nothing else changes", {"notes", "pre"},
         RowState({{"elsewhere", ColumnValue{QStringLiteral("x"), s1}}}), {"pre|app body|NULL|NULL|till only"},
         R"({"elsewhere":["x","000000000001000-00000-pos-a"]})", R"(INSERT INTO "notes" ("id") VALUES (?) ON CONFLICT (id) DO NOTHING)"},
        {"app columns the row lacks are left alone", {"notes", "pre"},
         RowState({{"body", ColumnValue{QStringLiteral("new"), s1}}, {"elsewhere", ColumnValue{QStringLiteral("x"), s1}}}),
         {"pre|new|NULL|NULL|till only"}, R"({"body":["new","000000000001000-00000-pos-a"],"elsewhere":["x","000000000001000-00000-pos-a"]})",
         R"(ON CONFLICT (id) DO UPDATE SET "body" = excluded."body")"},
        {"values are bound, never part of the statement", {"notes", hostile},
         RowState({{"body", ColumnValue{hostile, s1}}, {"local", ColumnValue{std::monostate{}, s1}}}),
         {"'); DROP TABLE notes; --|'); DROP TABLE notes; --|NULL|NULL|NULL"},
         R"({"body":["'); DROP TABLE notes; --","000000000001000-00000-pos-a"],"local":[null,"000000000001000-00000-pos-a"]})",
         R"(ON CONFLICT (id) DO UPDATE SET "body" = excluded."body", "local" = excluded."local")"},
        {"a dead row leaves the app table but keeps its stamps", {"notes", "pre"},
         RowState({{"body", ColumnValue{QStringLiteral("new"), s1}}}, later), {},
         R"({"body":["new","000000000001000-00000-pos-a"]})", R"(DELETE FROM "notes" WHERE id = ?)"},
    };
    std::int64_t seq = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log for each case keeps an earlier commit's statements from satisfying this
        // case's statementEnd.
        const StatementLog log(database);
        store.commit(batchOf(kiosk, "pos-a", seq++, 1), {{c.key, c.state}});
        SqliteStatement appRow(database.handle(), "SELECT * FROM notes WHERE id = ?");
        appRow.bindText(1, c.key.row);
        std::vector<std::string> app;
        // No row leaves app empty, which is what the dead-row case expects. Otherwise the columns
        // are joined in table order: id, body, pinned, count, local.
        if (appRow.step()) {
            std::string row;
            for (int i = 0; i < appRow.columnCount(); ++i)
                row += (i ? "|" : "") + (appRow.isNull(i) ? std::string("NULL") : std::string(appRow.utf8At(i)));
            app.push_back(row);
        }
        EXPECT_EQ(app, c.appRow);
        SqliteStatement syncRow(database.handle(), "SELECT columns, deleted_at FROM _sync_rows WHERE tbl = ? AND row_id = ?");
        syncRow.bindText(1, c.key.table).bindText(2, c.key.row);
        ASSERT_TRUE(syncRow.step());
        EXPECT_EQ(syncRow.utf8At(0), c.syncColumns);
        // deleted_at is null exactly when the row is live, and a dead row is still found here with
        // its columns.
        EXPECT_EQ(syncRow.isNull(1), !c.state.deletedAt());
        EXPECT_EQ(store.row(c.key), c.state);
        bool projected = false;
        for (const std::string &text : log.texts()) {
            EXPECT_EQ(text.find("DROP TABLE"), std::string::npos) << text;
            // The size is compared first because the subtraction below is unsigned and would wrap
            // for a statement shorter than the expected ending.
            const bool ends = text.size() >= std::strlen(c.statementEnd.c_str())
                && text.compare(text.size() - c.statementEnd.size(), c.statementEnd.size(), c.statementEnd) == 0;
            projected = projected || ends;
        }
        EXPECT_TRUE(projected) << "no statement ends in " << c.statementEnd;
    }
    // What remains is b and the row with the hostile id; pre was deleted by the last case.
    EXPECT_EQ(query(database, "SELECT count(*) FROM notes"), std::vector<std::string>{"2"});
}

TEST_F(SqliteStoreTest, ATableNameThatIsNoIdentifierNeverReachesTheStatement)
{
    const auto before = storedState(database);
    try {
        // The double quote would close a quoted identifier. Table names cannot be bound as
        // parameters, so the name has to be refused, and the argument checked below shows that the
        // identifier check did it, not a SQL error.
        store.commit(batchOf(kiosk, "pos-a", 1, 1), {{RowKey{"notes\"; DROP TABLE notes; --", "x"}, note("x", 1000)}});
        FAIL() << "the name went into a statement";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.argument(), "identifier");
    }
    EXPECT_EQ(storedState(database), before);
}

TEST_F(SqliteStoreTest, RebaseDropsCoveredBatchesRaisesVersionsAndRewritesRows)
{
    store.commit(batchOf(kiosk, "pos-a", 1, 3), {{RowKey{"notes", "n1"}, note("one", 1000)}});
    store.commit(batchOf(kiosk, "pos-a", 4, 4), {{RowKey{"notes", "n2"}, note("two", 1000)}});
    store.commit(batchOf(kiosk, "pos-a", 8, 2), {});
    store.commit(batchOf(kiosk, "head-b1", 1, 2), {});
    store.commit(batchOf(kiosk, "head-hq", 1, 1), {});

    Snapshot::Fields fields;
    fields.minApp = "1.2.0";
    fields.company = "co-test";
    fields.scope = kiosk;
    fields.signer = "head-hq";
    // A batch goes when its last number is within its author's cut: pos-a 1 to 3 and 4 to 7, and
    // head-hq 1. pos-a 8 to 9 lies beyond 7 and stays, as does head-b1, which the cut does not
    // name.
    fields.cut = {{"pos-a", 7}, {"head-hq", 7}};
    fields.rows = {{RowKey{"notes", "n3"}, note("three", 9000)}};
    const Snapshot snapshot(fields);
    // nullopt removes n1 from both the app table and the row table. n2 is not mentioned and stays
    // as it was, so the list holds only the rows to change.
    store.rebase(snapshot, true, {{RowKey{"notes", "n1"}, std::nullopt}, {RowKey{"notes", "n3"}, note("three", 9000)}});

    EXPECT_EQ(query(database, "SELECT author, seq_from, seq_to FROM _sync_batches ORDER BY author, seq_from"),
              (std::vector<std::string>{"head-b1|1|2", "pos-a|8|9"}));
    // Versions move to the higher of the held number and the cut: head-hq rises from 1 to 7, while
    // pos-a keeps 9 over 7.
    EXPECT_EQ(query(database, "SELECT author, seq FROM _sync_versions ORDER BY author"),
              (std::vector<std::string>{"head-b1|2", "head-hq|7", "pos-a|9"}));
    EXPECT_EQ(query(database, "SELECT id, body FROM notes ORDER BY id"), (std::vector<std::string>{"n2|two", "n3|three"}));
    EXPECT_EQ(query(database, "SELECT row_id FROM _sync_rows ORDER BY row_id"), (std::vector<std::string>{"n2", "n3"}));
    EXPECT_EQ(query(database, "SELECT published FROM _sync_snapshots"), std::vector<std::string>{"1"});
    // The batches reach no further than 1003, so this value can only come from the rebased row.
    EXPECT_EQ(store.newestHlc(), stamp(9000));
    EXPECT_EQ(store.snapshot(kiosk)->snapshot, snapshot);
}

// Commits batches of 200 rows to the file until it is killed; after each commit returns it
// reports the batch's number.
void commitUntilKilled(const QString &path, const ReportDone &report)
{
    SqliteDatabase database = openTillDatabase(path);
    SqliteSyncStore store(database, tillManifest());
    // The loop has no end of its own; only the kill stops it. Each batch holds one change but
    // writes 200 rows, which gives the kill a wide stretch of work to land in.
    for (std::int64_t seq = 1;; ++seq) {
        SqliteSyncStore::RowWrites rows;
        for (int i = 0; i < 200; ++i)
            rows.emplace_back(RowKey{"notes", QStringLiteral("b%1-r%2").arg(seq).arg(i)},
                              note(QStringLiteral("batch %1 row %2").arg(seq).arg(i), 1000 + seq));
        store.commit(batchOf(SyncScope::kiosk("b1"), "pos-a", seq, 1, 1000 + seq), rows);
        // Reporting only after commit returns makes the last reported number a lower bound on what
        // the file must hold.
        report(seq);
    }
}

TEST(SqliteStoreCrash, AKilledWriterLosesNoCommittedBatchAndLeavesNoHalfBatch)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("till.db");
    {
        SqliteDatabase database = openTillDatabase(path); // the schema exists before the writer starts
    }
    const KilledChild writer = runUntilKilled([&](const ReportDone &report) { commitUntilKilled(path, report); }, 25);
    ASSERT_TRUE(writer.killed) << "the writer ended by itself with " << writer.exitCode;
    const std::int64_t reported = writer.lastReported;
    ASSERT_GE(reported, 25);

    SqliteDatabase database = openTillDatabase(path);
    // The two checks signal success differently: cipher_integrity_check returns no rows when each
    // page authenticates, while integrity_check returns the single row ok.
    EXPECT_EQ(query(database, "PRAGMA cipher_integrity_check"), std::vector<std::string>{});
    EXPECT_EQ(query(database, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    const SqliteSyncStore store(database, tillManifest());
    const std::int64_t held = store.versionVector().seqOf(SyncScope::kiosk("b1"), "pos-a");
    // Each reported commit must have survived. One more is allowed, because the kill can fall
    // after a commit is complete but before its report.
    EXPECT_GE(held, reported);
    EXPECT_LE(held, reported + 1); // the batch in flight is there whole or not at all
    // Each batch covers one number, so an equal count and highest number mean there is no gap from
    // 1 to held.
    EXPECT_EQ(query(database, "SELECT count(*), max(seq_to) FROM _sync_batches"),
              std::vector<std::string>{std::to_string(held) + "|" + std::to_string(held)});
    EXPECT_EQ(query(database, "SELECT count(*) FROM _sync_rows"), std::vector<std::string>{std::to_string(held * 200)});
    EXPECT_EQ(query(database, "SELECT count(*) FROM notes"), std::vector<std::string>{std::to_string(held * 200)});
    // The part before the dash names the batch: for b12-r5 the dash is at 4, so the first 3
    // characters give b12. With held different batches, at most 200 ids in each and held * 200
    // rows in total, no batch can be partly there.
    EXPECT_EQ(query(database, "SELECT count(DISTINCT substr(id, 1, instr(id, '-') - 1)) FROM notes"),
              std::vector<std::string>{std::to_string(held)});
}

} // namespace
} // namespace kuvra
