#pragma once

#include "till_secrets.h"

#include "sync/clock.h"
#include "updates/device_version.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kuvra {

class BatchPolicy;
class DeviceSigner;
class KeyDirectory;
class LocalKiosk;
class LocalPosRepository;
class Replica;
class SqliteDatabase;
class TillSync;
class TillTerms;

// An opened till: its encrypted database, the replica over it, the sales repository, and, when
// the till is enrolled, the sync that keeps it in step with the Head. It owns all of them.
// close() before it goes, so that a running exchange ends first.
class LocalTill {
public:
    struct Parts;
    explicit LocalTill(std::unique_ptr<Parts> parts);
    ~LocalTill();
    LocalTill(const LocalTill &) = delete;
    LocalTill &operator=(const LocalTill &) = delete;

    LocalPosRepository &repository() const;
    const QString &branchId() const;
    // None while the till holds no enrolment.
    TillSync *sync() const;
    SqliteDatabase &database() const;
    Replica &replica() const;

    // A new attendance kiosk of the till's branch over its database and replica.
    std::unique_ptr<LocalKiosk> kiosk() const;
    // A new terms service of the till's branch; once someone accepts, it starts an exchange
    // without waiting for it when the till has a sync.
    std::unique_ptr<TillTerms> terms() const;

    // Stops the sync (waiting for a running exchange and closing the link) and ends the
    // repository's product watchers. The database closes when the till goes.
    QCoro::Task<void> close();

    // Complete only where the till is opened, which fills them in.
    Parts &parts() const { return *parts_; }

private:
    std::unique_ptr<Parts> parts_;
};

struct LocalTillOptions {
    // Whose signatures the replica accepts; this device's own key alone when none.
    std::shared_ptr<const KeyDirectory> keys;
    // Which received batches the replica takes; every one when none.
    std::shared_ptr<const BatchPolicy> policy;
    // The present for the replica's clock, the repository and the sync.
    Clock *clock = &Clock::system();
    // Further connections to the database, for snapshot installs off the event loop; none keeps
    // them on the loop's own connection.
    std::function<std::unique_ptr<SqliteDatabase>()> openConnection;
};

// The till over database: its schema, a replica of the company scope and the branch's own and
// kiosk scopes stamped on the signer's clock, loaded, and the sales repository of terminalId.
// No sync. Fails with the failure of the schema, the store or the load; the database closes.
QCoro::Task<std::unique_ptr<LocalTill>> openLocalTill(std::unique_ptr<SqliteDatabase> database, QString branchId,
                                                      QString companyId, std::shared_ptr<DeviceSigner> signer,
                                                      QString terminalId, LocalTillOptions options = {});

struct TillDeviceOptions {
    // Runs the replica's clock, the repository, the link's tries and the sync's period.
    Clock *clock = &Clock::system();
    // Where the database file lies; the app's data folder when empty.
    QString folder;
};

// Opens this computer's till. Without a stored enrolment: the placeholder company's database
// and a till of branchId with no sync, registering nothing. With one: the company's database,
// replicated batches judged by the enrolment's certificates, the terminal registered, the
// version reported (when given), the cashiers linked, one exchange with the Head waited for
// (its failure only reported) and the 20-second sync started. Failures of the keychain, of the
// database and of the first writes pass on; nothing is left open.
QCoro::Task<std::unique_ptr<LocalTill>> openTillOnDevice(QString branchId, QString branchName, QString deviceId,
                                                         TillSecrets secrets, QString terminalCode, QString terminalId,
                                                         QString terminalName, std::optional<DeviceVersion> version,
                                                         TillDeviceOptions options = {});

} // namespace kuvra
