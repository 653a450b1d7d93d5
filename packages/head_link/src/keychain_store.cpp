/*
 * Wraps QtKeychain's signal-based jobs as coroutines. Each operation builds a job with newJob, and
 * run starts it and returns a shared result that the finished signal fills. The coroutine awaits
 * that outcome and turns its error code into a value, an absence or a KeychainError.
 */
#include "keychain_store.h"

#include "sync/shared_result.h"

#include <qt6keychain/keychain.h>

namespace kuvra {
namespace {

// What a finished job leaves behind, taken before the job deletes itself.
struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
};

template<typename JobType>
JobType *newJob(const QString &service, const QString &key)
{
    auto *job = new JobType(service);
    job->setKey(key);
    // The plain-text fallback would leave device secrets in a settings file.
    job->setInsecureFallback(false);
    // The job frees itself after finishing, so no caller may touch the pointer once it has awaited
    // the result.
    job->setAutoDelete(true);
    return job;
}

template<typename JobType>
SharedResult<JobOutcome> run(JobType *job)
{
    SharedResult<JobOutcome> done;
    // Connected before start, so the end of the job cannot be missed. The lambda's copy of done
    // feeds the one returned to the caller.
    QObject::connect(job, &QKeychain::Job::finished, [done, job]() mutable {
        JobOutcome outcome{job->error(), job->errorString(), {}};
        // Only the read job has textData, so this branch must not be compiled for the other job
        // types.
        if constexpr (std::is_same_v<JobType, QKeychain::ReadPasswordJob>) {
            if (outcome.error == QKeychain::NoError)
                outcome.text = job->textData();
        }
        done.setValue(std::move(outcome));
    });
    job->start();
    return done;
}

[[noreturn]] void fail(const JobOutcome &outcome)
{
    throw KeychainError(outcome.errorText.toStdString());
}

} // namespace

QCoro::Task<std::optional<QString>> KeychainStore::read(QString service, QString key)
{
    const SharedResult<JobOutcome> done = run(newJob<QKeychain::ReadPasswordJob>(service, key));
    auto waiting = done.wait();
    const JobOutcome outcome = co_await std::move(waiting);
    // A missing entry is an answer, not a failure; a stored empty text still comes back as a
    // value.
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        fail(outcome);
    co_return std::optional<QString>(outcome.text);
}

QCoro::Task<void> KeychainStore::write(QString service, QString key, QString value)
{
    auto *job = newJob<QKeychain::WritePasswordJob>(service, key);
    // The text has to be set before run, which starts the job.
    job->setTextData(value);
    const SharedResult<JobOutcome> done = run(job);
    auto waiting = done.wait();
    const JobOutcome outcome = co_await std::move(waiting);
    if (outcome.error != QKeychain::NoError)
        fail(outcome);
}

QCoro::Task<void> KeychainStore::remove(QString service, QString key)
{
    const SharedResult<JobOutcome> done = run(newJob<QKeychain::DeletePasswordJob>(service, key));
    auto waiting = done.wait();
    const JobOutcome outcome = co_await std::move(waiting);
    // EntryNotFound counts as success; SecureStorageVault relies on this when it clears old copies
    // that may not exist.
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        fail(outcome);
}

} // namespace kuvra
