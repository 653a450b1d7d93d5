#pragma once

#include "sync/access_policy.h"
#include "sync/certificate.h"
#include "sync/exchange.h"
#include "sync/replica.h"
#include "sync/session.h"
#include "sync/signing.h"
#include "sync/sqlite_database.h"
#include "sync/sqlite_store.h"

#include "fixtures/test_company.h"
#include "relay/test_relay.h"
#include "support/manual_clock.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A till on its own encrypted file replicating with the test Head: its enrolment's directory
// (knowing only its own chain at first), a role policy and a replica of company, branch:b1 and
// kiosk:b1, and sessions opened as the till over TCP or through the test relay.
namespace kuvra::testing {

// A second staff device of branch b1, certified by the branch Head.
TestDevice secondStaff(const TestCompany &company);

class ExchangeTill {
public:
    ExchangeTill(const TestCompany &company, ManualClock &clock, const TestDevice &device, const QString &path);
    ~ExchangeTill();

    Replica &replica() { return *replica_; }
    SqliteSyncStore &store() { return *store_; }
    CertificateDirectory &directory() { return *directory_; }
    SqliteDatabase &database() { return *database_; }

    ChangeBatch write(const SyncScope &scope, std::vector<LocalWrite> writes);

    QCoro::Task<std::unique_ptr<SecureSession>> openOverTcp(quint16 port);
    QCoro::Task<std::unique_ptr<SecureSession>> openAtRelay(const TestRelay &relay, QString point);
    // Opens a session and runs one exchange over it.
    SyncResult exchangeOverTcp(quint16 port);
    SyncResult exchangeOver(std::unique_ptr<SecureSession> session);

    // The app tables as plain SQL reads them, "table|id|columns...", every table in id order.
    std::vector<std::string> appTables() const;

private:
    SessionIdentity identity() const;

    const TestCompany &company_;
    ManualClock &clock_;
    TestDevice device_;
    std::shared_ptr<P256SoftwareKey> signer_;
    std::unique_ptr<SqliteDatabase> database_;
    std::unique_ptr<CertificateDirectory> directory_;
    std::unique_ptr<RolePolicy> policy_;
    std::unique_ptr<SqliteSyncStore> store_;
    std::unique_ptr<Replica> replica_;
};

// The same lines as appTables() for the rows a peer holds.
std::vector<std::string> expectedTables(const std::map<RowKey, RowState> &rows);

LocalWrite note(const QString &id, const QString &body);
LocalWrite product(const QString &id, const QString &name, std::int64_t price);

} // namespace kuvra::testing
