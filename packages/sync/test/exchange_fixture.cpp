/*
 * Provides ExchangeTill, a working till for sync tests that owns its database, certificate
 * directory, role policy, store and replica. Through it a test writes rows, opens a secure session
 * over TCP or at a relay, and runs an exchange on that session. The constructor builds the parts
 * in order of dependence and loads the replica, so the object is ready for use at once.
 * appTables() dumps what SQLite holds and expectedTables() renders replicated row states, both in
 * the order of appSchema(), so that a test can compare the two lists.
 */
#include "exchange_fixture.h"

#include "sync_store_fixture.h"

#include "relay/test_certificates.h"
#include "support/run_task.h"
#include "sync/relay_channel.h"
#include "sync/socket_channel.h"

namespace kuvra::testing {

using namespace std::chrono_literals;

namespace {

// The app tables and their columns in table order, as tillManifest's schema creates them.
const std::vector<std::pair<QString, std::vector<QString>>> &appSchema()
{
    // The order here sets the order of lines and of fields in both dumps. A column missing from
    // this list would go unchecked on both sides.
    static const std::vector<std::pair<QString, std::vector<QString>>> schema = {
        {"notes", {"body", "pinned", "count", "local"}},
        {"products", {"name", "price", "active"}},
        {"punches", {"kind", "at"}},
        {"settings", {"value"}},
    };
    return schema;
}

std::string render(const SyncValue &value)
{
    if (std::holds_alternative<std::monostate>(value))
        return "NULL";
    // SQLite has no boolean type and stores 1 or 0, so the expected text must use the same digits.
    if (const bool *flag = std::get_if<bool>(&value))
        return *flag ? "1" : "0";
    if (const std::int64_t *number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    // What is left must be text: std::get throws std::bad_variant_access for any other
    // alternative.
    return std::get<QString>(value).toStdString();
}

} // namespace

TestDevice secondStaff(const TestCompany &company)
{
    const P256SoftwareKey key = TestCompany::keyFor("staff-b1-2", 61);
    // The chain runs from the leaf upwards: the new staff certificate, signed with the branch
    // Head's key, then the branch Head's own chain.
    CertificateChain chain{company.issue(key, DeviceRole::staff, company.branchHead.key, QStringLiteral("b1"))};
    chain.append(company.branchHead.chain);
    return TestDevice{key, chain};
}

ExchangeTill::ExchangeTill(const TestCompany &company, ManualClock &clock, const TestDevice &device, const QString &path)
    : company_(company), clock_(clock), device_(device), signer_(std::make_shared<P256SoftwareKey>(device.key))
{
    database_ = std::make_unique<SqliteDatabase>(openTillDatabase(path));
    // Directory and replica need each other: the replica takes the directory, and the directory
    // asks the replica who is revoked. The callback therefore looks replica_ up on each call and
    // reports nobody while it is null, as it is until the replica is built below and again once
    // the destructor has reset it.
    directory_ = std::make_unique<CertificateDirectory>(company.anchor, [this] {
        return replica_ ? RevokedDevices(replica_->revocations().devices()) : RevokedDevices();
    });
    directory_->add(device.chain);
    policy_ = std::make_unique<RolePolicy>(*directory_);
    store_ = std::make_unique<SqliteSyncStore>(*database_, tillManifest());
    // The replica receives plain pointers to parts that this object owns, so they must exist
    // before it and outlive it. Store and replica each get a tillManifest(), and both have to
    // describe the same tables. The scopes place the till in branch b1.
    replica_ = std::make_unique<Replica>(Replica::Parts{
        .clock = HlcClock(device.id(), clock),
        .company = company.company,
        .keys = directory_.get(),
        .manifest = tillManifest(),
        .policy = policy_.get(),
        .scopes = {SyncScope::company(), SyncScope::branch("b1"), SyncScope::kiosk("b1")},
        .signer = signer_.get(),
        .store = store_.get(),
    });
    runTask(replica_->load());
}

ExchangeTill::~ExchangeTill()
{
    // The replica points to the store and the store uses the database, so they are released in
    // that order explicitly, whatever the order in which the members are declared.
    replica_.reset();
    store_.reset();
}

ChangeBatch ExchangeTill::write(const SyncScope &scope, std::vector<LocalWrite> writes)
{
    return runTask(replica_->write(scope, std::move(writes)));
}

SessionIdentity ExchangeTill::identity() const
{
    return SessionIdentity(device_.chain, signer_);
}

QCoro::Task<std::unique_ptr<SecureSession>> ExchangeTill::openOverTcp(quint16 port)
{
    // The 3 seconds for connecting are not tied to clock_, which goes to the handshake alone, so
    // moving the test clock does not shorten them.
    auto connecting = SocketFrameChannel::connect("127.0.0.1", port, 3s);
    std::unique_ptr<FrameChannel> channel = co_await std::move(connecting);
    auto handshake = initiateSession(std::move(channel), company_.anchor, directory_.get(), identity(), {},
                                     company_.secret, SessionOptions{.clock = &clock_});
    std::unique_ptr<SecureSession> session = co_await std::move(handshake);
    co_return session;
}

// point is copied into the coroutine, but relay is a reference and must stay alive until the dial
// has used it.
QCoro::Task<std::unique_ptr<SecureSession>> ExchangeTill::openAtRelay(const TestRelay &relay, QString point)
{
    RelayOptions options;
    options.tls = TestCertificates::get().clientConfiguration();
    auto dialling = dialRelay(relay.url(), point, company_.tokens.first(), options);
    std::unique_ptr<FrameChannel> channel = co_await std::move(dialling);
    // From here on the steps match openOverTcp(): the relay connection is just another
    // FrameChannel under the same handshake.
    auto handshake = initiateSession(std::move(channel), company_.anchor, directory_.get(), identity(), {},
                                     company_.secret, SessionOptions{.clock = &clock_});
    std::unique_ptr<SecureSession> session = co_await std::move(handshake);
    co_return session;
}

SyncResult ExchangeTill::exchangeOverTcp(quint16 port)
{
    return exchangeOver(runTask(openOverTcp(port)));
}

SyncResult ExchangeTill::exchangeOver(std::unique_ptr<SecureSession> session)
{
    // exchange() works on a reference to the session. The parameter owns it until runTask() has
    // returned, and the session is destroyed when this function ends.
    return runTask(exchange(*session, *directory_, *replica_, ExchangeOptions{.clock = &clock_}));
}

std::vector<std::string> ExchangeTill::appTables() const
{
    std::vector<std::string> lines;
    for (const auto &[table, columns] : appSchema()) {
        // Table and column names cannot be bound as SQL parameters, so they are joined into the
        // text. They come from appSchema() alone, not from test data.
        std::string sql = "SELECT id";
        for (const QString &column : columns)
            sql += ", " + column.toStdString();
        for (std::string &row : query(*database_, sql + " FROM " + table.toStdString() + " ORDER BY id"))
            lines.push_back(table.toStdString() + "|" + row);
    }
    return lines;
}

std::vector<std::string> expectedTables(const std::map<RowKey, RowState> &rows)
{
    std::vector<std::string> lines;
    for (const auto &[table, columns] : appSchema()) {
        // SQL orders the ids by their bytes, as std::string does.
        std::map<std::string, std::string> ordered;
        for (const auto &[key, state] : rows) {
            // A row that is not live is expected to be gone from the app table, so it gets no line
            // at all.
            if (key.table != table || !state.isLive())
                continue;
            const SyncColumns values = state.values();
            std::string line = table.toStdString() + "|" + key.row.toStdString();
            for (const QString &column : columns) {
                const auto value = values.find(column);
                // A column never written reads as NULL. Row p1 of products with name Tea and price
                // 250 but no active gives "products|p1|Tea|250|NULL".
                line += "|" + (value == values.end() ? std::string("NULL") : render(value->second));
            }
            ordered.emplace(key.row.toStdString(), line);
        }
        for (auto &[id, line] : ordered)
            lines.push_back(std::move(line));
    }
    return lines;
}

// Sets body alone; pinned, count and local are not part of the write.
LocalWrite note(const QString &id, const QString &body)
{
    return LocalWrite{"notes", id, ChangeOp::update, {{"body", body}}};
}

// active is left out, so expectedTables() shows NULL for it unless another write has set it.
LocalWrite product(const QString &id, const QString &name, std::int64_t price)
{
    return LocalWrite{"products", id, ChangeOp::update, {{"name", name}, {"price", price}}};
}

} // namespace kuvra::testing
