/*
 * Stores sync data in one SQLite database: the signed batches, the highest sequence number per
 * scope and author, each row's columns with their stamps, one snapshot per scope and the newest
 * stamp seen. Writes enter through commit() and rebase(), which run inside inTransaction() and
 * pass rows to writeRow() or deleteRow(), so the bookkeeping tables and the app's own tables
 * change together or not at all. inOneTransaction() joins several such writes into one. Reads
 * decode the stored JSON texts back into objects. Reads and writes share the prepared statements
 * that statement() caches, without a lock, so use must not overlap between threads.
 */
#include "sqlite_store.h"

#include "bytes.h"
#include "errors.h"
#include "json_read.h"
#include "sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// The constructor runs both scripts on every start, so each statement has to tolerate tables that
// exist already. The _sync_batches key begins with scope and author, which lets one author's
// batches be found and read in seq_from order without a sort.
constexpr char bookkeepingScript[] = R"sql(
CREATE TABLE IF NOT EXISTS _sync_batches (scope TEXT NOT NULL, author TEXT NOT NULL, seq_from INTEGER NOT NULL, seq_to INTEGER NOT NULL, batch TEXT NOT NULL, PRIMARY KEY (scope, author, seq_from)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS _sync_versions (scope TEXT NOT NULL, author TEXT NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY (scope, author)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS _sync_rows (tbl TEXT NOT NULL, row_id TEXT NOT NULL, columns TEXT NOT NULL, deleted_at TEXT, PRIMARY KEY (tbl, row_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS _sync_snapshots (scope TEXT PRIMARY KEY, snapshot TEXT NOT NULL, published INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS _sync_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
)sql";

// Unlike the bookkeeping tables these have an id primary key, the shape project() and deleteRow()
// need to address a row and to resolve a conflict on it.
constexpr char systemTablesScript[] = R"sql(
CREATE TABLE IF NOT EXISTS sync_revocations (id TEXT PRIMARY KEY, kind TEXT NOT NULL, device TEXT NOT NULL, by TEXT NOT NULL, at INTEGER NOT NULL, honoured TEXT, reason TEXT);
CREATE TABLE IF NOT EXISTS sync_secrets (id TEXT PRIMARY KEY, secret TEXT NOT NULL, generation INTEGER NOT NULL, at INTEGER NOT NULL, ended INTEGER);
CREATE TABLE IF NOT EXISTS sync_moves (id TEXT PRIMARY KEY, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sync_hq (id TEXT PRIMARY KEY, head TEXT NOT NULL, hosts TEXT NOT NULL, at INTEGER NOT NULL);
)sql";

// There is no conflict clause on purpose of the key: a second batch with the same scope, author
// and seq_from is an error, and the transaction around it is rolled back.
constexpr char insertBatchSql[]
    = "INSERT INTO _sync_batches (scope, author, seq_from, seq_to, batch) VALUES (?, ?, ?, ?, ?)";
// The WHERE makes this a maximum: with 7 stored, an offered 5 leaves 7 and an offered 9 replaces
// it. A snapshot older than the batches already held therefore cannot take the version back.
constexpr char raiseVersionSql[]
    = "INSERT INTO _sync_versions (scope, author, seq) VALUES (?, ?, ?) ON CONFLICT (scope, author) DO UPDATE SET "
      "seq = excluded.seq WHERE excluded.seq > _sync_versions.seq";
// Only batches that end at or before the cut go. With a cut of 10, a batch 8 to 10 is dropped,
// while one from 11 to 12 stays.
constexpr char dropCoveredBatchesSql[] = "DELETE FROM _sync_batches WHERE scope = ? AND author = ? AND seq_to <= ?";
constexpr char keepSnapshotSql[]
    = "INSERT INTO _sync_snapshots (scope, snapshot, published) VALUES (?, ?, ?) ON CONFLICT (scope) DO UPDATE SET "
      "snapshot = excluded.snapshot, published = excluded.published";
// The stamps are compared as text. That follows time order because the millis and the counter come
// first and are zero-padded to a fixed width, so a change to the text form would break this
// comparison.
constexpr char recordNewestSql[]
    = "INSERT INTO _sync_meta (key, value) VALUES ('newest_hlc', ?) ON CONFLICT (key) DO UPDATE SET value = "
      "excluded.value WHERE excluded.value > _sync_meta.value";
constexpr char writeRowSql[]
    = "INSERT INTO _sync_rows (tbl, row_id, columns, deleted_at) VALUES (?, ?, ?, ?) ON CONFLICT (tbl, row_id) DO "
      "UPDATE SET columns = excluded.columns, deleted_at = excluded.deleted_at";
constexpr char deleteRowSql[] = "DELETE FROM _sync_rows WHERE tbl = ? AND row_id = ?";
constexpr char readRowSql[] = "SELECT columns, deleted_at FROM _sync_rows WHERE tbl = ? AND row_id = ?";
constexpr char readTableSql[] = "SELECT row_id, columns, deleted_at FROM _sync_rows WHERE tbl = ?";
constexpr char batchesInSql[] = "SELECT batch FROM _sync_batches WHERE scope = ? ORDER BY author, seq_from";
// An author's batches in a scope never overlap, so the one holding the number after ?3 is the last
// to begin at or before it: the key's index finds it, and the scan starts there, not at the first.
constexpr char batchesAfterSql[]
    = "SELECT batch FROM _sync_batches WHERE scope = ?1 AND author = ?2 AND seq_to > ?3 AND seq_from <= ?4"
      " AND seq_from >= coalesce((SELECT max(seq_from) FROM _sync_batches WHERE scope = ?1 AND author = ?2"
      " AND seq_from <= ?3 + 1), 0) ORDER BY seq_from LIMIT ?5";
constexpr char readSnapshotSql[] = "SELECT snapshot, published FROM _sync_snapshots WHERE scope = ?";
constexpr char readVersionsSql[] = "SELECT scope, author, seq FROM _sync_versions";
constexpr char readSeqSql[] = "SELECT seq FROM _sync_versions WHERE scope = ? AND author = ?";
constexpr char readNewestSql[] = "SELECT value FROM _sync_meta WHERE key = 'newest_hlc'";

// Enough for every statement a till uses; texts beyond it are prepared for one use only, so that
// changes with ever new column sets cannot grow the cache without bound.
constexpr std::size_t statementCacheLimit = 256;
constexpr std::size_t projectionsPerTable = 16;

// Identifiers are ASCII letters, digits and underscores, so quoting them needs no escapes.
std::string quoteIdentifier(const QString &name)
{
    // SQL takes no bound parameter in place of a table or column name, so the name becomes part of
    // the statement text. This check is what keeps a quote or a space out of it, and it throws
    // before any SQL is built.
    if (!isSyncIdentifier(name))
        throw ArgumentError("Not a sync identifier", "identifier", name.toStdString());
    return '"' + name.toStdString() + '"';
}

// The JSON texts below are written by hand rather than through a JSON value: a stream of commits
// writes one per row and one per batch, and building value trees for them costs more than the
// statements that store them.

// nlohmann's escaping (quotes, backslashes and control characters; UTF-8 as it is), with texts
// that need none of it, nearly all of them, copied straight in.
void appendJsonString(std::string &out, const std::string &text)
{
    // The cast matters where char is signed: bytes of multi-byte UTF-8 would be negative, compare
    // below 0x20 and send every non-ASCII text down the slow path.
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
    });
    if (!plain) {
        out += Json(text).dump();
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

void appendJsonString(std::string &out, const QString &text) { appendJsonString(out, text.toStdString()); }

// Booleans are written as true and false, not 1 and 0, so that decodeRow() can tell them from
// integers. The app tables lose that difference, as project() binds a flag as 1 or 0.
void appendValue(std::string &out, const SyncValue &value)
{
    if (std::holds_alternative<std::monostate>(value))
        out += "null";
    else if (const bool *flag = std::get_if<bool>(&value))
        out += *flag ? "true" : "false";
    else if (const std::int64_t *number = std::get_if<std::int64_t>(&value))
        out += std::to_string(*number);
    else
        appendJsonString(out, std::get<QString>(value));
}

// The stamp's text form (15-digit millis, 5-digit counter, node) as a JSON string. The node comes
// from a peer's signed change and may hold any character but a line break, so it goes through the
// same escaping as every other text; a node with nothing to escape (every node a device names
// itself with) is appended as it is, which gives the same bytes.
void appendStamp(std::string &out, const Hlc &stamp)
{
    // The padded parts take 22 characters and the terminator one more. Millis 1700000000000 with
    // counter 3 gives "001700000000000-00003-", to which the node is added.
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "%015lld-%05d-", static_cast<long long>(stamp.millis()), stamp.counter());
    const std::string node = stamp.node().toStdString();
    const bool plain = std::none_of(node.begin(), node.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
    });
    if (plain) {
        out += '"';
        out += numbers;
        out += node;
        out += '"';
    } else {
        appendJsonString(out, numbers + node);
    }
}

// {column: [value, stamp], ...} in the row's column order. Column names are sync identifiers and
// need no escaping; the columns of one change share a stamp, so its text is made once.
std::string columnsJson(const RowState &state)
{
    // A row with two columns changed together becomes {"name":["Ana","S"],"qty":[3,"S"]}, where S
    // is the same stamp text. decodeRow() reads this form back, so the two have to change
    // together.
    std::string out = "{";
    const Hlc *previous = nullptr;
    std::string stamp;
    for (const auto &[name, column] : state.columns()) {
        // Anything longer than the opening brace means a column was written already, so a comma is
        // due.
        if (out.size() > 1)
            out += ',';
        out += '"';
        out += name.toStdString();
        out += "\":[";
        appendValue(out, column.value);
        out += ',';
        // Only the column just before is compared, so stamps in the order A, B, A are formatted
        // three times. The pointer refers into the state's own columns, which stay unchanged
        // during the loop.
        if (!previous || !(*previous == column.hlc)) {
            stamp.clear();
            appendStamp(stamp, column.hlc);
            previous = &column.hlc;
        }
        out += stamp;
        out += ']';
    }
    out += '}';
    return out;
}

// Reverses columnsJson(). The ordered JSON type keeps the columns in the order they were written,
// where the plain one would sort them by name. Text that does not parse gives FormatError and a
// wrong shape gives TypeError, so a damaged row is reported instead of being read as an empty one.
RowState decodeRow(std::string_view columnsText, const std::optional<QString> &deletedAt)
{
    OrderedJson columns;
    try {
        json::requireShallow(columnsText);
        columns = OrderedJson::parse(columnsText);
    } catch (const OrderedJson::exception &error) {
        throw FormatError(std::string("Stored row columns are not JSON: ") + error.what());
    }
    if (!columns.is_object())
        throw TypeError("Stored row columns are not an object");
    RowState::Columns decoded;
    decoded.reserve(columns.size());
    for (const auto &[name, pair] : columns.items()) {
        if (!pair.is_array() || pair.size() != 2 || !pair[1].is_string())
            throw TypeError("Stored column \"" + name + "\" is not a [value, stamp] pair");
        const QString column = QString::fromStdString(name);
        SyncValue value = syncValueFromJson(Json(pair[0]), column);
        decoded.emplace_back(column, ColumnValue{std::move(value), Hlc::parse(QString::fromStdString(pair[1].get<std::string>()))});
    }
    // A row that carries no delete stamp has NULL in deleted_at, which arrives here as nullopt.
    return RowState(std::move(decoded), deletedAt ? std::optional<Hlc>(Hlc::parse(*deletedAt)) : std::nullopt);
}

// The batch's JSON with its keys in wire order ("v", "minApp", "company", "scope", "author", "from",
// "to", "changes", "sig"), as a reader of the file would expect them.
std::string batchText(const ChangeBatch &batch)
{
    // readBatches() parses this text back into a batch. Table and column names are appended
    // without escaping, which holds only as long as they are sync identifiers; the free texts go
    // through appendJsonString().
    std::string out = "{\"v\":" + std::to_string(batch.protocolVersion());
    out += ",\"minApp\":";
    appendJsonString(out, batch.minApp());
    out += ",\"company\":";
    appendJsonString(out, batch.company());
    out += ",\"scope\":";
    appendJsonString(out, batch.scope().toString());
    out += ",\"author\":";
    appendJsonString(out, batch.author());
    out += ",\"from\":" + std::to_string(batch.seqFrom());
    out += ",\"to\":" + std::to_string(batch.seqTo());
    out += ",\"changes\":[";
    bool firstChange = true;
    for (const Change &change : batch.changes()) {
        out += firstChange ? "{\"hlc\":" : ",{\"hlc\":";
        firstChange = false;
        appendStamp(out, change.hlc());
        out += ",\"table\":\"";
        out += change.table().toStdString();
        out += "\",\"row\":";
        appendJsonString(out, change.row());
        out += ",\"op\":\"";
        out += changeOpName(change.op());
        out += "\",\"cols\":{";
        bool firstColumn = true;
        for (const auto &[name, value] : change.cols()) {
            out += firstColumn ? "\"" : ",\"";
            firstColumn = false;
            out += name.toStdString();
            out += "\":";
            appendValue(out, value);
        }
        out += "}}";
    }
    out += ']';
    // An unsigned batch has no "sig" key at all, rather than a null one. The base64url alphabet
    // holds no quote or backslash, so the signature needs no escaping.
    if (batch.signature()) {
        out += ",\"sig\":\"";
        out += bytes::toStdString(bytes::toBase64Url(*batch.signature()));
        out += '"';
    }
    out += '}';
    return out;
}

// textAt() turns NULL into an empty text, so NULL has to be asked for first; otherwise a row
// without a delete stamp would hand an empty text to Hlc::parse().
std::optional<QString> optionalTextAt(const SqliteStatement &statement, int column)
{
    if (statement.isNull(column))
        return std::nullopt;
    return statement.textAt(column);
}

} // namespace

// One use of a prepared statement; resets it when the use ends, also on failure.
class SqliteSyncStore::Lease {
public:
    // Members are initialized in the order they are declared, so statement_ has to stay declared
    // before owned_: it reads the pointer out of owned before the next initializer moves it away.
    Lease(SqliteStatement *cached, std::unique_ptr<SqliteStatement> owned)
        : statement_(owned ? owned.get() : cached), owned_(std::move(owned))
    {
    }
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    // The reset ends a read that stopped before its last row and clears the parameters, so the
    // next user of a cached statement starts with none bound. For an owned statement this runs
    // before owned_ finalizes it.
    ~Lease() { statement_->reset(); }

    SqliteStatement *operator->() const { return statement_; }
    SqliteStatement &operator*() const { return *statement_; }

private:
    SqliteStatement *statement_;
    std::unique_ptr<SqliteStatement> owned_;
};

// The prefix is refused before anything is created, because project() would otherwise write app
// rows into the bookkeeping tables. The store keeps only a pointer to the database, which
// therefore has to outlive it, also because the cached statements must be finalized before the
// connection closes.
SqliteSyncStore::SqliteSyncStore(SqliteDatabase &database, SyncManifest manifest)
    : database_(&database), manifest_(std::move(manifest))
{
    for (const auto &[table, spec] : manifest_.tables()) {
        if (table.startsWith(QLatin1String("_sync_")))
            throw ArgumentError("Reserved table name", "manifest", table.toStdString());
    }
    database_->execute(bookkeepingScript);
    database_->execute(systemTablesScript);
}

SqliteSyncStore::~SqliteSyncStore() = default;

// The SQL text is the cache key, so two leases on the same text share one statement and would
// disturb each other's parameters and rows. A lease has to end before the same text is asked for
// again, which is why many callers confine theirs to a block.
SqliteSyncStore::Lease SqliteSyncStore::statement(const std::string &sql) const
{
    if (const auto cached = statements_.find(sql); cached != statements_.end())
        return Lease(cached->second.get(), nullptr);
    auto prepared = std::make_unique<SqliteStatement>(database_->handle(), sql, true);
    // Nothing is evicted: the first 256 texts stay cached, and a later one is owned by its lease
    // and finalized with it.
    if (statements_.size() >= statementCacheLimit)
        return Lease(nullptr, std::move(prepared));
    SqliteStatement *kept = prepared.get();
    statements_.emplace(sql, std::move(prepared));
    return Lease(kept, nullptr);
}

template<typename Body>
void SqliteSyncStore::inTransaction(Body body)
{
    // Within a group there is no BEGIN of its own, since SQLite does not nest transactions; the
    // body simply runs in the one already open. Its partial writes cannot be undone alone, so the
    // failure is remembered and later writes are refused.
    if (grouped_) {
        // Inside inOneTransaction: a failure spoils the whole of it, which is then taken back.
        if (spoilt_)
            throw StateError("This transaction failed already");
        try {
            body();
        } catch (...) {
            spoilt_ = true;
            throw;
        }
        return;
    }
    // IMMEDIATE takes the write lock now, so a conflict with another writer shows before the body
    // has done any work. It stands outside the try because a BEGIN that failed leaves nothing to
    // roll back.
    statement("BEGIN IMMEDIATE")->run();
    try {
        body();
        // COMMIT can fail too, for instance while another connection is reading, and may leave the
        // transaction open; inside the try it gets the same rollback as a failing body.
        statement("COMMIT")->run();
    } catch (...) {
        // SQLite ends some failed transactions by itself; only an open one needs the rollback,
        // and the caller must see the original failure, not one from the rollback.
        if (!sqlite3_get_autocommit(database_->handle())) {
            try {
                statement("ROLLBACK")->run();
            } catch (const DatabaseError &) {
            }
        }
        throw;
    }
}

void SqliteSyncStore::inOneTransaction(const std::function<void()> &body)
{
    if (grouped_)
        throw StateError("Already inside one transaction");
    struct Ungroup {
        SqliteSyncStore &store;
        ~Ungroup() { store.grouped_ = store.spoilt_ = false; }
    };
    inTransaction([&] {
        // The guard lives inside the lambda, so both flags are cleared before inTransaction() goes
        // on to COMMIT or ROLLBACK, whether the body returned or threw.
        const Ungroup ungroup{*this};
        // This is set only now, after inTransaction() has tested it and begun the transaction. Set
        // earlier, it would select the grouped branch, and no BEGIN would run.
        grouped_ = true;
        body();
        // The body may have caught the exception of a failed write and returned normally. Throwing
        // here keeps the half-done write from being committed.
        if (spoilt_)
            throw DatabaseError(SQLITE_ABORT, "A write of this transaction failed");
    });
}

// The rows are stored as given, each replacing the whole stored state, so the caller has to pass
// states into which the batch is already merged. A batch from 5 to 8 raises its author's version
// to 8.
void SqliteSyncStore::commit(const ChangeBatch &batch, const RowWrites &rows)
{
    const QString scope = batch.scope().toString();
    inTransaction([&] {
        {
            const Lease insert = statement(insertBatchSql);
            insert->bindText(1, scope)
                .bindText(2, batch.author())
                .bindInt(3, batch.seqFrom())
                .bindInt(4, batch.seqTo())
                .bindText(5, batchText(batch));
            insert->run();
        }
        raiseVersion(scope, batch.author(), batch.seqTo());
        for (const auto &[key, state] : rows)
            writeRow(key, state);
        // The changes are not assumed to be in stamp order, so the largest is searched for.
        // recordNewest() then keeps it only if it is above the stored one.
        const Hlc *newest = nullptr;
        for (const Change &change : batch.changes()) {
            if (!newest || change.hlc() > *newest)
                newest = &change.hlc();
        }
        recordNewest(*newest);
    });
}

// An empty state in the map stands for a row to remove and becomes a null pointer. The pointers
// refer into the caller's map, which stays alive for the whole call.
void SqliteSyncStore::rebase(const Snapshot &snapshot, bool published, const RowChanges &rows)
{
    RowChangeRefs refs;
    refs.reserve(rows.size());
    for (const auto &[key, state] : rows)
        refs.emplace_back(&key, state ? &*state : nullptr);
    rebase(snapshot, published, std::move(refs));
}

void SqliteSyncStore::rebase(const Snapshot &snapshot, bool published, RowChangeRefs rows)
{
    const QString scope = snapshot.scope().toString();
    inTransaction([&] {
        // The cut gives, per author, the last sequence number the snapshot contains. Batches up to
        // it are no longer needed, while the version is still raised, so an author whose batches
        // are all gone keeps a sequence number.
        for (const auto &[author, seq] : snapshot.cut()) {
            {
                const Lease drop = statement(dropCoveredBatchesSql);
                drop->bindText(1, scope).bindText(2, author).bindInt(3, seq);
                drop->run();
            }
            raiseVersion(scope, author, seq);
        }
        for (const auto &[key, state] : rows) {
            if (state)
                writeRow(*key, *state);
            else
                deleteRow(*key);
        }
        // The snapshot's text and SQLite's record of it are the largest things an install holds
        // at once: nothing else of the install is kept beside them.
        RowChangeRefs().swap(rows);
        {
            const Lease keep = statement(keepSnapshotSql);
            // Snapshot.toJson() written row by row, and handed over rather than copied.
            keep->bindText(1, scope).bindOwnedText(2, snapshot.toJsonText()).bindInt(3, published ? 1 : 0);
            keep->run();
            // SQLite refuses a new binding on a statement that has run and was not reset, so the
            // reset has to come first and cannot be left to the lease.
            keep->reset();
            keep->bindOwnedText(2, std::string());
        }
        if (snapshot.newest())
            recordNewest(*snapshot.newest());
    });
}

void SqliteSyncStore::raiseVersion(const QString &scope, const QString &author, std::int64_t seq)
{
    const Lease raise = statement(raiseVersionSql);
    raise->bindText(1, scope).bindText(2, author).bindInt(3, seq);
    raise->run();
}

void SqliteSyncStore::recordNewest(const Hlc &stamp)
{
    const Lease record = statement(recordNewestSql);
    record->bindText(1, stamp.toString());
    record->run();
}

// A deleted row keeps its columns and its delete stamp in _sync_rows, and only project() takes it
// out of the app's table. The two writes are separate statements, so this has to run inside a
// transaction for them to agree.
void SqliteSyncStore::writeRow(const RowKey &key, const RowState &state)
{
    {
        const Lease write = statement(writeRowSql);
        write->bindText(1, key.table).bindText(2, key.row).bindText(3, columnsJson(state));
        if (state.deletedAt())
            write->bindText(4, state.deletedAt()->toString());
        else
            write->bindNull(4);
        write->run();
    }
    project(key, state);
}

// Removes the row from both tables and leaves no delete stamp behind, unlike writeRow() with a
// deleted state.
void SqliteSyncStore::deleteRow(const RowKey &key)
{
    {
        const Lease remove = statement(deleteRowSql);
        remove->bindText(1, key.table).bindText(2, key.row);
        remove->run();
    }
    const Lease remove = statement("DELETE FROM " + quoteIdentifier(key.table) + " WHERE id = ?");
    remove->bindText(1, key.row);
    remove->run();
}

void SqliteSyncStore::project(const RowKey &key, const RowState &state)
{
    const std::string table = quoteIdentifier(key.table);
    if (!state.isLive()) {
        const Lease remove = statement("DELETE FROM " + table + " WHERE id = ?");
        remove->bindText(1, key.row);
        remove->run();
        return;
    }

    // Columns the app's table does not have are skipped here but remain in _sync_rows. Columns the
    // table has and the state lacks keep their value on an update and get their default on an
    // insert.
    const QSet<QString> &appColumns = this->appColumns(key.table);
    std::vector<const RowState::Columns::value_type *> kept;
    for (const auto &entry : state.columns()) {
        if (appColumns.contains(entry.first))
            kept.push_back(&entry);
    }

    // The order counts as well as the names, because values are bound by position: (name, qty) and
    // (qty, name) are two projections with two statements.
    const auto sameColumns = [&kept](const Projection &projection) {
        return std::equal(projection.columns.begin(), projection.columns.end(), kept.begin(), kept.end(),
                          [](const QString &name, const auto *entry) { return name == entry->first; });
    };
    std::vector<Projection> &known = projections_[key.table];
    auto found = std::find_if(known.begin(), known.end(), sameColumns);
    std::string built;
    if (found == known.end()) {
        std::string names = "\"id\"";
        std::string placeholders = "?";
        std::string updates;
        for (const auto *entry : kept) {
            const std::string name = quoteIdentifier(entry->first);
            names += ", " + name;
            placeholders += ", ?";
            updates += (updates.empty() ? "" : ", ") + name + " = excluded." + name;
        }
        // For a table items and the columns name and qty this gives INSERT INTO "items" ("id",
        // "name", "qty") VALUES (?, ?, ?) with an update of both on conflict. With no columns an
        // empty SET list would be a syntax error, so NOTHING is used, and a new row still gets its
        // id.
        built = "INSERT INTO " + table + " (" + names + ") VALUES (" + placeholders + ") ON CONFLICT (id) DO "
            + (kept.empty() ? std::string("NOTHING") : "UPDATE SET " + updates);
        // Rows with ever new column sets are built each time rather than kept without bound.
        if (known.size() < projectionsPerTable) {
            Projection projection;
            for (const auto *entry : kept)
                projection.columns.push_back(entry->first);
            projection.sql = std::move(built);
            found = known.insert(known.end(), std::move(projection));
        }
    }
    // With the list full nothing was inserted and found is still at the end, so the text just
    // built is used. Otherwise built may have been moved from, and the kept copy is the one to
    // read.
    const std::string &sql = found == known.end() ? built : found->sql;

    const Lease upsert = statement(sql);
    upsert->bindText(1, key.row);
    // Parameter 1 is the row id, so the columns start at 2 and follow the order of kept, the same
    // order in which the placeholders were written.
    int index = 2;
    for (const auto *entry : kept) {
        const SyncValue &value = entry->second.value;
        if (std::holds_alternative<std::monostate>(value))
            upsert->bindNull(index);
        else if (const bool *flag = std::get_if<bool>(&value))
            upsert->bindInt(index, *flag ? 1 : 0);
        else if (const std::int64_t *number = std::get_if<std::int64_t>(&value))
            upsert->bindInt(index, *number);
        else
            upsert->bindText(index, std::get<QString>(value));
        ++index;
    }
    upsert->run();
}

// The answer is read once per table and then kept, so a column added to the table afterwards is
// not projected by this store object.
const QSet<QString> &SqliteSyncStore::appColumns(const QString &table)
{
    if (const auto cached = columns_.find(table); cached != columns_.end())
        return cached->second;
    QSet<QString> names;
    {
        SqliteStatement info(database_->handle(), "PRAGMA table_info(" + quoteIdentifier(table) + ")");
        while (info.step())
            names.insert(info.textAt(1));
    }
    // A table that is missing now may be created later; only a usable answer is kept.
    if (!names.contains(reservedRowIdColumn))
        throw StateError("Synced table " + table.toStdString() + " needs an id primary key column");
    return columns_.emplace(table, std::move(names)).first->second;
}

// Returns deleted rows too, with their delete stamp; nullopt means the row was never stored or was
// removed by deleteRow(). The text is decoded while the lease is held, as the view points into
// SQLite's memory.
std::optional<RowState> SqliteSyncStore::row(const RowKey &key) const
{
    const Lease read = statement(readRowSql);
    read->bindText(1, key.table).bindText(2, key.row);
    if (!read->step())
        return std::nullopt;
    return decodeRow(read->utf8At(0), optionalTextAt(*read, 1));
}

std::vector<std::optional<RowState>> SqliteSyncStore::rows(const std::vector<RowKey> &keys) const
{
    std::vector<std::optional<RowState>> found;
    found.reserve(keys.size());
    // Autocommit is off while a transaction is open, and a second BEGIN would then fail. Otherwise
    // one is opened here, so that every key is read from the same state of the database even if
    // another connection writes in between.
    const bool ownTransaction = sqlite3_get_autocommit(database_->handle()) != 0;
    if (ownTransaction)
        statement("BEGIN")->run();
    try {
        for (const RowKey &key : keys)
            found.push_back(row(key));
    } catch (...) {
        if (ownTransaction)
            statement("ROLLBACK")->run();
        throw;
    }
    if (ownTransaction)
        statement("COMMIT")->run();
    return found;
}

std::map<RowKey, RowState> SqliteSyncStore::rowsIn(const std::set<QString> &tables) const
{
    std::map<RowKey, RowState> rows;
    for (const QString &table : tables) {
        // The lease is taken anew for each table, since its reset at the end of the pass is what
        // allows the next name to be bound.
        const Lease read = statement(readTableSql);
        read->bindText(1, table);
        while (read->step())
            rows.emplace(RowKey{table, read->textAt(0)}, decodeRow(read->utf8At(1), optionalTextAt(*read, 2)));
    }
    return rows;
}

// Visits stored rows only, so an expected row that is not stored is never reported; the caller has
// to notice the ids it was not shown. The callbacks run while the statement is being stepped and
// must not call rowsIn(), liveRows() or this method, which use the same cached statement.
void SqliteSyncStore::compareRowsIn(const QString &table,
                                    const std::function<const RowState *(const QString &id)> &expected,
                                    const std::function<void(const QString &id, bool same)> &seen) const
{
    const Lease read = statement(readTableSql);
    read->bindText(1, table);
    std::string wanted;
    while (read->step()) {
        const QString id = read->textAt(0);
        const RowState *want = expected(id);
        if (!want) {
            seen(id, false);
            continue;
        }
        // The stored text is what writing the wanted state would store: equal without decoding.
        // Otherwise the decoded states decide, as the same columns may stand in another order.
        wanted = columnsJson(*want);
        const std::optional<QString> deletedAt = optionalTextAt(*read, 2);
        const std::optional<QString> wantedDelete =
            want->deletedAt() ? std::optional<QString>(want->deletedAt()->toString()) : std::nullopt;
        bool same = read->utf8At(1) == wanted && deletedAt == wantedDelete;
        if (!same)
            same = decodeRow(read->utf8At(1), deletedAt) == *want;
        seen(id, same);
    }
}

// Reads the bookkeeping table rather than the app's, so the values include columns the app's table
// does not have.
SqliteSyncStore::LiveRows SqliteSyncStore::liveRows(const QString &table) const
{
    LiveRows rows;
    const Lease read = statement(readTableSql);
    read->bindText(1, table);
    while (read->step()) {
        const RowState state = decodeRow(read->utf8At(1), optionalTextAt(*read, 2));
        if (state.isLive())
            rows.emplace_back(read->textAt(0), state.values());
    }
    return rows;
}

// Expects a statement with its parameters bound and the batch text in column 0, and keeps the
// order of the query. One text that does not decode throws, so no partial list is returned.
std::vector<ChangeBatch> SqliteSyncStore::readBatches(SqliteStatement &read) const
{
    std::vector<ChangeBatch> batches;
    while (read.step())
        batches.push_back(ChangeBatch::fromJson(json::parse(read.utf8At(0))));
    return batches;
}

std::vector<ChangeBatch> SqliteSyncStore::batchesIn(const SyncScope &scope) const
{
    const Lease read = statement(batchesInSql);
    read->bindText(1, scope.toString());
    return readBatches(*read);
}

// Gives the batches holding numbers above seq, whole, so the first may begin at or before seq and
// the last may reach past upTo, which bounds only where a batch begins. With batches 1 to 4, 5 to
// 9 and 10 to 12, seq 6 and upTo 10 give the last two. The limit counts batches, not changes.
std::vector<ChangeBatch> SqliteSyncStore::batchesAfter(const SyncScope &scope, const QString &author,
                                                       std::int64_t seq, std::int64_t upTo, std::int64_t limit) const
{
    const Lease read = statement(batchesAfterSql);
    read->bindText(1, scope.toString()).bindText(2, author).bindInt(3, seq).bindInt(4, upTo).bindInt(5, limit);
    return readBatches(*read);
}

std::optional<SqliteSyncStore::HeldSnapshot> SqliteSyncStore::snapshot(const SyncScope &scope) const
{
    const Lease read = statement(readSnapshotSql);
    read->bindText(1, scope.toString());
    if (!read->step())
        return std::nullopt;
    const bool published = read->intAt(1) == 1;
    return HeldSnapshot{published, Snapshot::fromJson(json::parse(read->utf8At(0)))};
}

// Answers from the key alone, without reading or parsing a snapshot text that can be very large.
bool SqliteSyncStore::holdsSnapshot(const SyncScope &scope) const
{
    const Lease read = statement("SELECT 1 FROM _sync_snapshots WHERE scope = ?");
    read->bindText(1, scope.toString());
    return read->step();
}

VersionVector SqliteSyncStore::versionVector() const
{
    VersionVector vector;
    const Lease read = statement(readVersionsSql);
    while (read->step()) {
        const QString scopeText = read->textAt(0);
        // A scope that does not parse fails the whole read. Skipping it would make the vector look
        // as if nothing were held for that scope.
        const auto scope = SyncScope::tryParse(scopeText);
        if (!scope)
            throw FormatError("Not a sync scope");
        vector.advance(*scope, read->textAt(1), read->intAt(2));
    }
    return vector;
}

// Returns 0 when nothing of this author has been recorded in the scope.
std::int64_t SqliteSyncStore::seqOf(const SyncScope &scope, const QString &author) const
{
    const Lease read = statement(readSeqSql);
    read->bindText(1, scope.toString()).bindText(2, author);
    return read->step() ? read->intAt(0) : 0;
}

std::optional<Hlc> SqliteSyncStore::newestHlc() const
{
    const Lease read = statement(readNewestSql);
    if (!read->step())
        return std::nullopt;
    return Hlc::parse(read->textAt(0));
}

} // namespace kuvra
