/*
 * Runs each key operation as one QtKeychain job and turns its finished signal into a coroutine
 * result. The handler and the waiting coroutine hold copies of one SharedResult: the handler sets
 * it and the coroutine resumes from wait(). Job errors come back as a KeyStoreStatus, not as
 * exceptions.
 */
#include "secret_service_key_store.h"

#include "sync/secret_bytes.h"

#include "sync/shared_result.h"

#include <qt6keychain/keychain.h>

namespace kuvra::sigilbox {
namespace {

int statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return keyStatus::success;
    case QKeychain::EntryNotFound:
        return keyStatus::itemNotFound;
    case QKeychain::AccessDeniedByUser:
        return keyStatus::userCancelled;
    case QKeychain::AccessDenied:
        return keyStatus::authFailed;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return keyStatus::notAvailable;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        break;
    }
    // CouldNotDeleteEntry, OtherError and any value the switch does not name end here.
    return keyStatus::internalError;
}

KeyStoreStatus statusOf(const QKeychain::Job &job)
{
    const int code = statusOf(job.error());
    return {code, code == keyStatus::success ? QString() : job.errorString()};
}

// The job deletes itself after finished, so callers must not delete it and have to read its result
// inside the handler.
template<typename JobType>
JobType *newJob(const QString &service, const QByteArray &tag)
{
    auto *job = new JobType(service);
    job->setKey(QString::fromUtf8(tag));
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    return job;
}

} // namespace

SecretServiceKeyStore::SecretServiceKeyStore(QString service) : service_(std::move(service)) {}

QCoro::Task<KeyItemLookup> SecretServiceKeyStore::get(QByteArray tag)
{
    SharedResult<KeyItemLookup> done;
    auto *job = newJob<QKeychain::ReadPasswordJob>(service_, tag);
    // Connected before start(), so the signal cannot be missed.
    QObject::connect(job, &QKeychain::Job::finished, [done, job]() mutable {
        KeyItemLookup lookup{statusOf(*job), {}};
        if (lookup.status.ok())
            lookup.blob = job->binaryData();
        done.setValue(std::move(lookup));
    });
    job->start();
    co_return co_await done.wait();
}

QCoro::Task<KeyStoreStatus> SecretServiceKeyStore::put(QByteArray tag, QByteArray blob)
{
    SharedResult<KeyStoreStatus> done;
    auto *job = newJob<QKeychain::WritePasswordJob>(service_, tag);
    job->setBinaryData(blob);
    // While the job still shares this buffer, wipe only drops our reference and leaves the bytes
    // to be written intact.
    wipe(blob);
    QObject::connect(job, &QKeychain::Job::finished, [done, job]() mutable { done.setValue(statusOf(*job)); });
    job->start();
    co_return co_await done.wait();
}

QCoro::Task<KeyStoreStatus> SecretServiceKeyStore::remove(QByteArray tag)
{
    SharedResult<KeyStoreStatus> done;
    auto *job = newJob<QKeychain::DeletePasswordJob>(service_, tag);
    QObject::connect(job, &QKeychain::Job::finished, [done, job]() mutable {
        KeyStoreStatus status = statusOf(*job);
        // Removing an absent key is no failure, so its error gives way to a default status.
        if (status.code == keyStatus::itemNotFound)
            status = {};
        done.setValue(std::move(status));
    });
    job->start();
    co_return co_await done.wait();
}

} // namespace kuvra::sigilbox
