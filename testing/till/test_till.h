#pragma once

#include "fixtures/test_company.h"

#include "sync/access_policy.h"
#include "sync/exchange.h"
#include "sync/replica.h"
#include "sync/sqlite_database.h"
#include "sync/sqlite_store.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kuvra::testing {

// A second till of branch b1, "pos-0000b2", certified by the branch Head.
TestDevice otherTillOf(const TestCompany &company);

// A till of branch b1 of the test company: its encrypted database at path with the till's schema,
// the store and a loaded replica over the till's manifest, holding company, branch:b1 and
// kiosk:b1. Received batches are judged by the company's certificates (both Heads, both tills,
// the member) through a role policy.
class TestTill {
public:
    TestTill(const TestCompany &company, Clock &clock, const QString &path);
    TestTill(const TestCompany &company, Clock &clock, const QString &path, TestDevice device);
    ~TestTill();

    // Closes and reopens everything on the same file, as a restart would.
    void restart();

    static QByteArray databaseKey();

    SqliteDatabase &database() { return *database_; }
    SqliteSyncStore &store() { return *store_; }
    Replica &replica() { return *replica_; }
    QString deviceId() const { return device_.id(); }

    // Opens a session to a Head on 127.0.0.1 as this till and runs one replication exchange.
    SyncResult exchangeOverTcp(quint16 port);

    // Every row of a query, each as its columns' texts ("NULL" for null) joined by "|".
    std::vector<std::string> query(const std::string &sql) const;

private:
    void open();

    const TestCompany &company_;
    Clock &clock_;
    QString path_;
    TestDevice device_;
    std::shared_ptr<P256SoftwareKey> signer_;
    std::unique_ptr<SqliteDatabase> database_;
    std::unique_ptr<CertificateDirectory> directory_;
    std::unique_ptr<RolePolicy> policy_;
    std::unique_ptr<SqliteSyncStore> store_;
    std::unique_ptr<Replica> replica_;
};

// A device of the company writing its own numbered, signed batches, as its own replica would.
class BatchAuthor {
public:
    BatchAuthor(const TestDevice &device, const Clock &clock);

    QString id() const { return key_.deviceId(); }
    // The next batch of the scope, numbered after the last one made.
    ChangeBatch next(const SyncScope &scope, const std::vector<LocalWrite> &writes);
    // The batch next() would make, without counting it as made: for batches meant to be refused.
    ChangeBatch peek(const SyncScope &scope, const std::vector<LocalWrite> &writes);

private:
    P256SoftwareKey key_;
    HlcClock clock_;
    QString company_;
    std::map<SyncScope, std::int64_t> seq_;
};

} // namespace kuvra::testing
