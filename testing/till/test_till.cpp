/*
 * Builds a working till on an encrypted database file, lets it replicate with a Head, and produces
 * signed batches as a single device would send them. open() stacks the parts in order: database,
 * certificate directory, role policy, store, replica; later ones depend on earlier ones, so
 * teardown runs the other way. Company and clock are borrowed and must outlive the till.
 * Asynchronous work is driven to its end by runTask, so callers see plain blocking calls.
 */
#include "till/test_till.h"

#include "pos_till/till_manifest.h"
#include "pos_till/till_schema.h"

#include "sync/crypto_util.h"
#include "sync/session.h"
#include "sync/socket_channel.h"

#include "support/run_task.h"

namespace kuvra::testing {

TestDevice otherTillOf(const TestCompany &company)
{
    const P256SoftwareKey key = TestCompany::keyFor("pos-0000b2", 8);
    CertificateChain chain = company.branchHead.chain;
    // The branch Head's key issues this certificate, so it goes in front of that Head's chain,
    // leaf first.
    chain.prepend(company.issue(key, DeviceRole::staff, company.branchHead.key, QStringLiteral("b1")));
    return TestDevice{key, chain};
}

TestTill::TestTill(const TestCompany &company, Clock &clock, const QString &path)
    : TestTill(company, clock, path, company.staff)
{
}

TestTill::TestTill(const TestCompany &company, Clock &clock, const QString &path, TestDevice device)
    : company_(company),
      clock_(clock),
      path_(path),
      device_(std::move(device)),
      signer_(std::make_shared<P256SoftwareKey>(device_.key))
{
    open();
}

TestTill::~TestTill()
{
    replica_.reset();
    store_.reset();
}

void TestTill::restart()
{
    // Reverse order of open(), so nothing outlives what it points to and the file is closed before
    // it is opened again. The key and device stay, so the till comes back with the same id.
    replica_.reset();
    store_.reset();
    policy_.reset();
    directory_.reset();
    database_.reset();
    open();
}

QByteArray TestTill::databaseKey()
{
    return QByteArray::fromHex("6b1c0e5f3a8d27c94b12e7f0a35d8c6e91b4f27a0c5e83d6f19a2b7c4e0d8f35");
}

std::vector<std::string> TestTill::query(const std::string &sql) const
{
    SqliteStatement statement(database_->handle(), sql);
    std::vector<std::string> rows;
    const int columns = statement.columnCount();
    while (statement.step()) {
        std::string row;
        for (int i = 0; i < columns; ++i) {
            if (i > 0)
                row += "|";
            row += statement.isNull(i) ? std::string("NULL") : std::string(statement.utf8At(i));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void TestTill::open()
{
    database_ = std::make_unique<SqliteDatabase>(SqliteDatabase::open(path_));
    hardenDatabase(*database_, databaseKey());
    // After restart() this runs on a file that already has its tables, so the schema must tolerate
    // them. It needs the key applied first.
    database_->execute(tillSchema());
    // The revocations are looked up whenever the callback runs, not copied here: while replica_ is
    // still null, as during the loop below, no device counts as revoked.
    directory_ = std::make_unique<CertificateDirectory>(company_.anchor, [this] {
        return replica_ ? RevokedDevices(replica_->revocations().devices()) : RevokedDevices();
    });
    for (const TestDevice &device : {company_.head, company_.branchHead, company_.staff, company_.member,
                                     otherTillOf(company_), device_})
        directory_->add(device.chain);
    policy_ = std::make_unique<RolePolicy>(*directory_);
    store_ = std::make_unique<SqliteSyncStore>(*database_, tillManifest());
    replica_ = std::make_unique<Replica>(Replica::Parts{
        .clock = HlcClock(signer_->deviceId(), clock_),
        .company = company_.company,
        .keys = directory_.get(),
        .manifest = tillManifest(),
        .policy = policy_.get(),
        .scopes = {SyncScope::company(), SyncScope::branch("b1"), SyncScope::kiosk("b1")},
        .signer = signer_.get(),
        .store = store_.get(),
    });
    runTask(replica_->load());
}

SyncResult TestTill::exchangeOverTcp(quint16 port)
{
    // The closure has to stay alive while its coroutine runs, since the coroutine reads this and
    // port through it; the named variable does that.
    auto open = [this, port]() -> QCoro::Task<std::unique_ptr<SecureSession>> {
        auto connecting = SocketFrameChannel::connect("127.0.0.1", port, std::chrono::seconds(3));
        std::unique_ptr<FrameChannel> channel = co_await std::move(connecting);
        auto handshake = initiateSession(std::move(channel), company_.anchor, directory_.get(),
                                         SessionIdentity(device_.chain, signer_), {}, company_.secret,
                                         SessionOptions{.clock = &clock_});
        std::unique_ptr<SecureSession> session = co_await std::move(handshake);
        co_return session;
    };
    std::unique_ptr<SecureSession> session = runTask(open());
    return runTask(exchange(*session, *directory_, *replica_, ExchangeOptions{.clock = &clock_}));
}

BatchAuthor::BatchAuthor(const TestDevice &device, const Clock &clock)
    : key_(device.key), clock_(device.id(), clock), company_(device.certificate().company)
{
}

ChangeBatch BatchAuthor::next(const SyncScope &scope, const std::vector<LocalWrite> &writes)
{
    ChangeBatch batch = peek(scope, writes);
    seq_[scope] = batch.seqTo();
    return batch;
}

ChangeBatch BatchAuthor::peek(const SyncScope &scope, const std::vector<LocalWrite> &writes)
{
    // Each change takes its own clock tick, even for a batch that is only peeked at.
    std::vector<Change> changes;
    for (const LocalWrite &write : writes)
        changes.emplace_back(clock_.tick(), write.table, write.id, write.op, write.columns);
    const auto last = seq_.find(scope);
    // A scope without batches starts at 1; after one ending at 3 the next starts at 4. Scopes
    // count separately.
    const std::int64_t seqFrom = (last == seq_.end() ? 0 : last->second) + 1;
    const ChangeBatch batch(ChangeBatch::Fields{.minApp = Replica::appVersion,
                                                .company = company_,
                                                .scope = scope,
                                                .author = id(),
                                                .seqFrom = seqFrom,
                                                .changes = std::move(changes)});
    return batch.withSignature(signP256Deterministic(key_.privateScalar(), batch.signingBytes()));
}

} // namespace kuvra::testing
