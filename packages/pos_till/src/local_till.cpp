/*
 * Assembles an opened till from its database up to its sync, and takes it down again.
 * openTillOnDevice reads the stored secrets, opens the database they name and passes it to
 * openLocalTill, which lays the store, replica and repository over it; with an enrolment it then
 * registers the terminal and adds the sync. The pieces live in one Parts, which the accessors lend
 * out by reference or pointer, so what they return must not outlive the till.
 */
#include "local_till.h"

#include "local_pos_repository.h"
#include "till_database.h"
#include "till_manifest.h"
#include "till_schema.h"
#include "till_sync.h"

#include "attendance/kiosk/local_kiosk.h"
#include "head_link/head_link.h"
#include "terms/till_terms.h"

#include "sync/access_policy.h"
#include "sync/certificate.h"
#include "sync/replica.h"
#include "sync/signing.h"
#include "sync/sqlite_database.h"
#include "sync/sqlite_store.h"

namespace kuvra {

namespace {

// The replica whose revocation list the certificate checks read, each time they are asked, so
// that revocations arriving by sync take effect at once. Empty until the replica is open, and
// again once it has gone.
struct RevocationSource {
    const Replica *replica = nullptr;

    RevokedDevices devices() const { return replica ? RevokedDevices(replica->revocations().devices()) : RevokedDevices(); }
};

} // namespace

// Members are destroyed from the last to the first, so their order matters: the sync goes before
// the repository and replica it points at, the replica before the store, policy, keys and signer
// it holds by raw pointer, and the database after all of these. A new member belongs below
// everything it refers to.
struct LocalTill::Parts {
    QString branchId;
    Clock *clock = nullptr;
    std::unique_ptr<SqliteDatabase> database;
    std::shared_ptr<DeviceSigner> signer;
    std::shared_ptr<const KeyDirectory> keys;
    std::shared_ptr<const BatchPolicy> policy;
    std::unique_ptr<SqliteSyncStore> store;
    std::unique_ptr<Replica> replica;
    std::unique_ptr<LocalPosRepository> repository;
    std::shared_ptr<RevocationSource> revocations;
    std::unique_ptr<TillSync> sync;
};

namespace {

// What the sync runs after each exchange: new cashiers are linked to the terminal, and every
// product list reads the received data.
QCoro::Task<void> refreshAfterExchange(LocalPosRepository *repository)
{
    // Awaited before notifying, so the lists are told only once the roster is in place; if the
    // refresh throws, they are not told at all.
    auto refreshing = repository->refreshRoster();
    co_await refreshing;
    repository->notifyChanged();
}

const QString &appFormat()
{
    static const QString version = Replica::versionOf(ScopeLevel::branch);
    return version;
}

const QString &kioskFormat()
{
    static const QString version = Replica::versionOf(ScopeLevel::kiosk);
    return version;
}

// The version the till reports: the running app's, with the replication formats it reads.
DeviceVersion reportedVersion(const DeviceVersion &running)
{
    DeviceVersion reported;
    reported.version = running.version;
    reported.build = running.build;
    reported.arch = running.arch;
    reported.data = {{QStringLiteral("app"), appFormat()}, {QStringLiteral("kiosk"), kioskFormat()}};
    return reported;
}

} // namespace

LocalTill::LocalTill(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

LocalTill::~LocalTill()
{
    // The certificate callbacks share this holder and may outlive the till, so the pointer is
    // cleared while the replica still exists; from then on they see an empty revocation list.
    if (parts_->revocations)
        parts_->revocations->replica = nullptr;
}

LocalPosRepository &LocalTill::repository() const { return *parts_->repository; }
const QString &LocalTill::branchId() const { return parts_->branchId; }
TillSync *LocalTill::sync() const { return parts_->sync.get(); }
SqliteDatabase &LocalTill::database() const { return *parts_->database; }
Replica &LocalTill::replica() const { return *parts_->replica; }

std::unique_ptr<LocalKiosk> LocalTill::kiosk() const
{
    return std::make_unique<LocalKiosk>(parts_->branchId, *parts_->database, *parts_->replica, *parts_->clock);
}

std::unique_ptr<TillTerms> LocalTill::terms() const
{
    TillTerms::AfterAccept afterAccept;
    // The callback captures the bare sync pointer, so the terms service must not be used after the
    // till has gone. Without a sync the callback stays empty.
    if (TillSync *sync = parts_->sync.get())
        afterAccept = [sync] { sync->syncNow(); };
    return std::make_unique<TillTerms>(*parts_->replica, *parts_->database, parts_->branchId, std::move(afterAccept),
                                       *parts_->clock);
}

QCoro::Task<void> LocalTill::close()
{
    // An exchange is followed by a call into the repository, so the repository is disposed only
    // after the sync has stopped.
    if (parts_->sync) {
        auto stopping = parts_->sync->stop();
        co_await stopping;
    }
    parts_->repository->dispose();
}

QCoro::Task<std::unique_ptr<LocalTill>> openLocalTill(std::unique_ptr<SqliteDatabase> database, QString branchId,
                                                      QString companyId, std::shared_ptr<DeviceSigner> signer,
                                                      QString terminalId, LocalTillOptions options)
{
    auto parts = std::make_unique<LocalTill::Parts>();
    parts->branchId = branchId;
    parts->clock = options.clock;
    parts->database = std::move(database);
    parts->signer = std::move(signer);

    // Runs at each opening, ahead of the store and the repository, so the statements must also
    // succeed on a database that already has the tables.
    parts->database->execute(tillSchema());
    HlcClock clock(parts->signer->deviceId(), *options.clock);
    parts->store = std::make_unique<SqliteSyncStore>(*parts->database, tillManifest());
    parts->keys = options.keys ? std::move(options.keys)
                               : std::make_shared<MapKeyDirectory>(QHash<QString, QByteArray>{
                                     {parts->signer->deviceId(), parts->signer->publicKey()}});
    // The shared instance lives for the program; nothing owns it here.
    parts->policy = options.policy ? std::move(options.policy)
                                   : std::shared_ptr<const BatchPolicy>(std::shared_ptr<void>(), &AllowAllPolicy::instance());
    // The replica receives raw pointers to keys, policy, signer and store, which is why each was
    // put into parts first. openConnection is copied here because the repository takes the
    // original below.
    parts->replica = std::make_unique<Replica>(Replica::Parts{
        .clock = std::move(clock),
        .company = companyId,
        .keys = parts->keys.get(),
        .manifest = tillManifest(),
        .policy = parts->policy.get(),
        .scopes = {SyncScope::company(), SyncScope::branch(branchId), SyncScope::kiosk(branchId)},
        .signer = parts->signer.get(),
        .store = parts->store.get(),
        .openConnection = options.openConnection,
    });
    // The repository is built only over a loaded replica. If the load throws, parts unwinds and
    // closes the database with it.
    auto loading = parts->replica->load();
    co_await loading;
    parts->repository = std::make_unique<LocalPosRepository>(branchId, *parts->database, *parts->replica, terminalId,
                                                             *options.clock, PinHasher::standard,
                                                             std::move(options.openConnection));
    co_return std::make_unique<LocalTill>(std::move(parts));
}

QCoro::Task<std::unique_ptr<LocalTill>> openTillOnDevice(QString branchId, QString branchName, QString deviceId,
                                                         TillSecrets secrets, QString terminalCode, QString terminalId,
                                                         QString terminalName, std::optional<DeviceVersion> version,
                                                         TillDeviceOptions options)
{
    const QString folder = options.folder.isEmpty() ? tillDataFolder() : options.folder;

    // 1 to 3: the enrolment, the database it names and the device key.
    auto readingEnrolment = secrets.enrolment();
    const std::optional<DeviceEnrolment> enrolment = co_await readingEnrolment;
    const std::optional<QString> company =
        enrolment ? std::optional<QString>(enrolment->anchor().company) : std::nullopt;
    auto opening = openTillDatabase(secrets, tillDatabaseFileName(company), folder);
    std::unique_ptr<SqliteDatabase> database = co_await opening;
    auto makingOpener = tillConnectionOpener(secrets, tillDatabaseFileName(company), folder);
    std::function<std::unique_ptr<SqliteDatabase>()> openConnection = co_await makingOpener;
    auto readingKey = secrets.deviceKey(deviceId);
    std::shared_ptr<DeviceSigner> signer = co_await readingKey;

    // 4: a till that has not enrolled works on its own, under a placeholder company.
    if (!enrolment) {
        // keys and policy stay unset in the options below, so the replica falls back to this
        // device's own key and the allow-all policy.
        auto readingCompany = secrets.companyId();
        const QString placeholder = co_await readingCompany;
        auto openingTill = openLocalTill(std::move(database), branchId, placeholder, std::move(signer), terminalId,
                                         LocalTillOptions{.clock = options.clock, .openConnection = std::move(openConnection)});
        co_return co_await openingTill;
    }

    // 5 and 6: received batches are judged by the enrolment's certificates, with the revocations
    // the replica holds at the moment of asking.
    const QString branch = enrolment->branchId().value_or(branchId);
    // The directory needs the replica's revocations and the replica needs the directory, so this
    // holder stands between them. It is empty throughout openLocalTill, including the load, and
    // gains its replica right after.
    auto revocations = std::make_shared<RevocationSource>();
    const CertificateDirectory::RevokedProvider revoked = [revocations] { return revocations->devices(); };
    auto directory = std::make_shared<CertificateDirectory>(enrolment->directory(revoked));
    // RolePolicy is built on a reference to the directory, so the pair keeps the directory's owner
    // beside it, and the policy pointer handed on below shares ownership of the whole pair. As
    // long as anyone holds the policy, the directory stays alive.
    auto policyHolder = std::make_shared<std::pair<std::shared_ptr<CertificateDirectory>, RolePolicy>>(
        directory, RolePolicy(*directory));
    // The signer is copied, not moved, because the link built further down needs it too.
    auto openingTill = openLocalTill(std::move(database), branch, enrolment->anchor().company, signer, terminalId,
                                     LocalTillOptions{
                                         .keys = directory,
                                         .policy = std::shared_ptr<const BatchPolicy>(policyHolder, &policyHolder->second),
                                         .clock = options.clock,
                                         .openConnection = std::move(openConnection),
                                     });
    std::unique_ptr<LocalTill> till = co_await openingTill;
    revocations->replica = &till->replica();
    till->parts().revocations = revocations;

    // 7 to 9: the terminal's own rows.
    LocalPosRepository &repository = till->repository();
    auto registering = repository.registerTerminal(branchName, terminalCode, terminalName);
    co_await registering;
    if (version) {
        auto reporting = repository.reportVersion(reportedVersion(*version));
        co_await reporting;
    }
    auto linking = repository.refreshRoster();
    co_await linking;

    // 10 to 12: the link and the sync; one exchange before the till is shown, then every 20 s.
    HeadLinkOptions linkOptions;
    // The link gets the same directory and revocation callback as the replica, so a revocation
    // received by sync counts for both.
    linkOptions.directory = directory;
    linkOptions.revoked = revoked;
    linkOptions.clock = options.clock;
    // The callbacks outlive this coroutine: secrets is captured by value, and the repository as a
    // pointer to the object itself. That pointer holds because the parts destroy the sync before
    // the repository.
    till->parts().sync = std::make_unique<TillSync>(TillSync::Parts{
        .directory = directory,
        .enrolmentAction = [secrets](DeviceEnrolment newer) { return secrets.saveEnrolment(std::move(newer)); },
        .link = std::make_unique<HeadLink>(signer, *enrolment, std::move(linkOptions)),
        .replica = &till->replica(),
        .afterExchange = [repository = &repository] { return refreshAfterExchange(repository); },
        .clock = options.clock,
    });
    // The periodic sync starts only after the first exchange has been waited for, so the two do
    // not overlap at start-up.
    auto first = till->sync()->syncNow();
    co_await first;
    till->sync()->start();
    co_return till;
}

} // namespace kuvra
