#pragma once

#include "support/sql_rows.h"

#include "sync/change.h"
#include "sync/hlc.h"
#include "sync/manifest.h"
#include "sync/replica.h"
#include "sync/snapshot.h"
#include "sync/sqlite_database.h"
#include "sync/sqlite_store.h"
#include "sync/access_policy.h"
#include "sync/shared_result.h"
#include "sync/signing.h"

#include "fixtures/test_company.h"
#include "support/manual_clock.h"

#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Real encrypted databases in a temporary folder, the app schema a till would have, and devices
// of the test company that sign batches and snapshots the way their own replicas would.
namespace kuvra::testing {

QByteArray databaseKey();

// The app tables of the tests, created before any store:
//   notes (record, kiosk)  punches (event, kiosk)  products (record, branch)  settings (record, company)
SyncManifest tillManifest();

// Opens, keys and hardens the file and creates the app tables when missing.
SqliteDatabase openTillDatabase(const QString &path, const QByteArray &key = databaseKey());

// Everything the store keeps and projects, for before-and-after comparisons.
std::vector<std::string> storedState(const SqliteDatabase &database);

// Rows as readable lines, for comparisons whose failures must say what differs.
std::vector<std::string> describe(const std::map<RowKey, RowState> &rows);

// A device of the company writing its own numbered batches on its own clock.
class Author {
public:
    Author(const TestDevice &device, const Clock &clock, QString company = QStringLiteral("co-test"));

    QString id() const { return key_.deviceId(); }
    // The next batch of the scope: stamped, numbered after the last one made, signed.
    ChangeBatch next(const SyncScope &scope, const std::vector<LocalWrite> &writes,
                     const QString &minApp = QStringLiteral("1.2.0"));
    // The batch that next() would make, without counting it as made.
    ChangeBatch peek(const SyncScope &scope, const std::vector<LocalWrite> &writes,
                     const QString &minApp = QStringLiteral("1.2.0"));
    // Any batch, signed as this device signs.
    ChangeBatch sign(ChangeBatch batch) const;
    Hlc tick() { return clock_.tick(); }
    std::int64_t lastSeq(const SyncScope &scope) const;

private:
    P256SoftwareKey key_;
    HlcClock clock_;
    QString company_;
    std::map<SyncScope, std::int64_t> seq_;
};

// A device key whose signatures can be held back until the test lets them go.
class GatedSigner final : public DeviceSigner {
public:
    explicit GatedSigner(P256SoftwareKey key) : key_(std::move(key)) {}

    QString deviceId() const override { return key_.deviceId(); }
    QByteArray publicKey() const override { return key_.publicKey(); }
    QCoro::Task<QByteArray> sign(QByteArray message) override;

    void hold() { gate_ = SharedResult<void>(); }
    void release() { gate_.setValue(); }

private:
    P256SoftwareKey key_;
    SharedResult<void> gate_ = [] {
        SharedResult<void> open;
        open.setValue();
        return open;
    }();
};

Snapshot signedSnapshot(const P256SoftwareKey &signer, Snapshot::Fields fields);

// A till of branch b1 with its encrypted database, the company's certificates, a role policy and
// a loaded replica holding company, branch:b1 and kiosk:b1.
class TillFixture {
public:
    // installOnWorker: the file in write-ahead-log mode and snapshot installs on a worker thread
    // over a second connection, as the till runs them.
    explicit TillFixture(const TestCompany &company, ManualClock &clock, const QString &path,
                         bool installOnWorker = false);
    ~TillFixture();

    // Closes and reopens everything on the same file, as a restart would.
    void restart();
    // A device beyond the company's own whose chain the directory holds, also after a restart.
    void know(const TestDevice &device);

    SqliteDatabase &database() { return *database_; }
    SqliteSyncStore &store() { return *store_; }
    Replica &replica() { return *replica_; }
    GatedSigner &signer() { return signer_; }

private:
    void open();

    const TestCompany &company_;
    ManualClock &clock_;
    QString path_;
    bool installOnWorker_;
    GatedSigner signer_;
    std::vector<CertificateChain> known_;
    std::unique_ptr<SqliteDatabase> database_;
    std::unique_ptr<CertificateDirectory> directory_;
    std::unique_ptr<RolePolicy> policy_;
    std::unique_ptr<SqliteSyncStore> store_;
    std::unique_ptr<Replica> replica_;
};

} // namespace kuvra::testing
