/*
 * Builds the tills and signing devices that the sync tests run against. A TillFixture opens an
 * encrypted SQLite file and stacks a certificate directory, a role policy, a store and a replica
 * on it, so these must be built in that order and closed in reverse. Author plays a device that
 * writes: it stamps changes with its own clock, numbers them per scope and signs the batch.
 * storedState and describe turn databases and rows into lines of text that a test can compare
 * before and after a step.
 */
#include "sync_store_fixture.h"

#include "sync/crypto_util.h"

#include "support/run_task.h"

namespace kuvra::testing {

// The key is fixed so that a restart, or the worker's second connection, can open a file that an
// earlier call has keyed.
QByteArray databaseKey() { return QByteArray::fromHex("2dd29ca851e7b56e4697b0e1f08507293d761a05ce4d1b628663f411a8086d99"); }

SyncManifest tillManifest()
{
    return SyncManifest({
        {"notes", TableSpec{MergeKind::record, ScopeLevel::kiosk, std::nullopt, {}}},
        {"punches", TableSpec{MergeKind::event, ScopeLevel::kiosk, std::nullopt, {}}},
        {"products", TableSpec{MergeKind::record, ScopeLevel::branch, std::nullopt, {}}},
        {"settings", TableSpec{MergeKind::record, ScopeLevel::company, std::nullopt, {}}},
    });
}

SqliteDatabase openTillDatabase(const QString &path, const QByteArray &key)
{
    SqliteDatabase database = SqliteDatabase::open(path);
    // The key has to be set before the first statement, because an encrypted file cannot be read
    // or written without it.
    hardenDatabase(database, key);
    // IF NOT EXISTS lets the same call serve a new file, a reopened one and a second connection to
    // a file already in use.
    database.execute(R"sql(
        CREATE TABLE IF NOT EXISTS notes (id TEXT PRIMARY KEY, body TEXT, pinned INTEGER, count INTEGER, local TEXT);
        CREATE TABLE IF NOT EXISTS punches (id TEXT PRIMARY KEY, kind TEXT, at INTEGER);
        CREATE TABLE IF NOT EXISTS products (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', price INTEGER, active INTEGER);
        CREATE TABLE IF NOT EXISTS settings (id TEXT PRIMARY KEY, value TEXT);
    )sql");
    return database;
}

std::vector<std::string> storedState(const SqliteDatabase &database)
{
    std::vector<std::string> state;
    for (const char *sql : {"SELECT scope, author, seq_from, seq_to, batch FROM _sync_batches",
                            "SELECT scope, author, seq FROM _sync_versions",
                            "SELECT tbl, row_id, columns, deleted_at FROM _sync_rows",
                            "SELECT scope, snapshot, published FROM _sync_snapshots",
                            "SELECT key, value FROM _sync_meta",
                            "SELECT * FROM notes ORDER BY id",
                            "SELECT * FROM punches ORDER BY id",
                            "SELECT * FROM products ORDER BY id",
                            "SELECT * FROM settings ORDER BY id",
                            "SELECT * FROM sync_revocations ORDER BY id",
                            "SELECT * FROM sync_secrets ORDER BY id"}) {
        // The SQL goes in as a heading, so a mismatch shows which table it belongs to, and an
        // empty table still leaves a line.
        state.push_back(std::string("-- ") + sql);
        for (std::string &row : query(database, sql))
            state.push_back(std::move(row));
    }
    return state;
}

std::vector<std::string> describe(const std::map<RowKey, RowState> &rows)
{
    std::vector<std::string> lines;
    for (const auto &[key, state] : rows) {
        std::string line = key.table.toStdString() + "/" + key.row.toStdString();
        // A live note whose body is hi reads like notes/n1 body="hi"@stamp. Dumping the value as
        // JSON keeps the text "1" apart from the number 1.
        for (const auto &[name, column] : state.columns())
            line += " " + name.toStdString() + "=" + toJson(column.value).dump() + "@" + column.hlc.toString().toStdString();
        if (state.deletedAt())
            line += " deleted@" + state.deletedAt()->toString().toStdString();
        lines.push_back(std::move(line));
    }
    return lines;
}

Author::Author(const TestDevice &device, const Clock &clock, QString company)
    : key_(device.key), clock_(device.id(), clock), company_(std::move(company))
{
}

ChangeBatch Author::next(const SyncScope &scope, const std::vector<LocalWrite> &writes, const QString &minApp)
{
    ChangeBatch batch = peek(scope, writes, minApp);
    // Only this line counts the batch as made: when seqTo() is 2, the next batch of the scope
    // starts at 3, while other scopes keep their own count.
    seq_[scope] = batch.seqTo();
    return batch;
}

// Leaves seq_ alone but does tick the clock for each write, so a peek followed by next() with the
// same writes gives the same sequence numbers with different stamps.
ChangeBatch Author::peek(const SyncScope &scope, const std::vector<LocalWrite> &writes, const QString &minApp)
{
    std::vector<Change> changes;
    for (const LocalWrite &write : writes)
        changes.emplace_back(clock_.tick(), write.table, write.id, write.op, write.columns);
    return sign(ChangeBatch(ChangeBatch::Fields{.minApp = minApp,
                                                .company = company_,
                                                .scope = scope,
                                                .author = id(),
                                                .seqFrom = lastSeq(scope) + 1,
                                                .changes = std::move(changes)}));
}

ChangeBatch Author::sign(ChangeBatch batch) const
{
    return batch.withSignature(signP256Deterministic(key_.privateScalar(), batch.signingBytes()));
}

std::int64_t Author::lastSeq(const SyncScope &scope) const
{
    // find() adds no entry for an unknown scope. The 0 returned for it makes the first batch start
    // at 1.
    const auto it = seq_.find(scope);
    return it == seq_.end() ? 0 : it->second;
}

QCoro::Task<QByteArray> GatedSigner::sign(QByteArray message)
{
    // The copy ties this call to the gate in place when it started; a later hold() puts a new gate
    // in gate_ and does not redirect this wait.
    const SharedResult<void> gate = gate_;
    QCoro::Task<void> opened = gate.wait();
    co_await std::move(opened);
    co_return signP256Deterministic(key_.privateScalar(), message);
}

Snapshot signedSnapshot(const P256SoftwareKey &signer, Snapshot::Fields fields)
{
    const Snapshot unsignedSnapshot(std::move(fields));
    return unsignedSnapshot.withSignature(signP256Deterministic(signer.privateScalar(), unsignedSnapshot.signingBytes()));
}

// The company and the clock are kept by reference and must outlive the fixture. The signer is made
// here and not in open(), so a restart keeps the same device key and gate.
TillFixture::TillFixture(const TestCompany &company, ManualClock &clock, const QString &path, bool installOnWorker)
    : company_(company), clock_(clock), path_(path), installOnWorker_(installOnWorker), signer_(company.staff.key)
{
    open();
}

TillFixture::~TillFixture()
{
    // The replica holds a raw pointer to the store, so it goes first. The other members then
    // follow in reverse order of declaration: policy, directory, database.
    replica_.reset();
    store_.reset();
}

void TillFixture::restart()
{
    // Everything is closed, users before what they use, before open() runs. Otherwise open() would
    // replace the database while the old store was still built on it.
    replica_.reset();
    store_.reset();
    policy_.reset();
    directory_.reset();
    database_.reset();
    open();
}

void TillFixture::know(const TestDevice &device)
{
    // Kept in known_ because restart() discards the directory; open() adds these chains to the new
    // one.
    known_.push_back(device.chain);
    directory_->add(device.chain);
}

void TillFixture::open()
{
    database_ = std::make_unique<SqliteDatabase>(openTillDatabase(path_));
    if (installOnWorker_)
        database_->execute("PRAGMA journal_mode = WAL");
    // The directory counts a device revoked in the replicated revocations, as the till wires it.
    directory_ = std::make_unique<CertificateDirectory>(company_.anchor, [this] {
        // Asked at the time of the call, so later revocations count without rebuilding the
        // directory. While open() is still building, replica_ is null and no device counts as
        // revoked.
        return replica_ ? RevokedDevices(replica_->revocations().devices()) : RevokedDevices();
    });
    for (const TestDevice *device : {&company_.head, &company_.branchHead, &company_.staff, &company_.member})
        directory_->add(device->chain);
    for (const CertificateChain &chain : known_)
        directory_->add(chain);
    policy_ = std::make_unique<RolePolicy>(*directory_);
    store_ = std::make_unique<SqliteSyncStore>(*database_, tillManifest());
    replica_ = std::make_unique<Replica>(Replica::Parts{
        .clock = HlcClock(signer_.deviceId(), clock_),
        .company = company_.company,
        .keys = directory_.get(),
        .manifest = tillManifest(),
        .policy = policy_.get(),
        .scopes = {SyncScope::company(), SyncScope::branch("b1"), SyncScope::kiosk("b1")},
        .signer = &signer_,
        .store = store_.get(),
        .openConnection = installOnWorker_ ? std::function<std::unique_ptr<SqliteDatabase>()>([path = path_] {
            return std::make_unique<SqliteDatabase>(openTillDatabase(path));
        })
                                           : nullptr,
    });
    runTask(replica_->load());
}

} // namespace kuvra::testing
