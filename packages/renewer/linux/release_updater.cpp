/*
 * Runs one update check at a time as a coroutine on the main thread, with the unpacking handed to
 * a worker. A check moves from the feed to the chosen item, the download, the prepared folder and
 * then the switch of "current" and the relaunch. Each check owns a shared Run, whose stopped flag
 * is looked at after each wait, because the updater may have been destroyed or have begun another
 * check meanwhile. start() must have succeeded before checkForUpdates(), since a check reads the
 * settings, install root and network manager it sets up.
 */
#include "release_updater.h"

#include "relauncher.h"
#include "release_download.h"
#include "release_preparation.h"
#include "silent_user_driver.h"
#include "update_errors.h"

#include "method_channel/off_main_thread.h"
#include "sync/detach.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kuvra::renewer {

// One check. Once stopped it only tidies its own files: the updater may be gone, and the driver
// belongs to the check that replaced it.
struct ReleaseUpdater::Run {
    // Atomic because the main thread sets it while the worker in prepareRelease may be reading it
    // through a pointer.
    std::atomic<bool> stopped = false;
    // A QPointer turns null once the reply is deleted, so stop() can come after a transfer has
    // ended.
    QPointer<QNetworkReply> reply;
    // Empty means that there is no file to remove.
    QString downloadPath;

    // The flag is set before abort(), because abort() makes the reply emit finished, and whatever
    // resumes from that must already see the run as stopped.
    void stop()
    {
        stopped = true;
        if (reply)
            reply->abort();
    }

    // Can be called again at no cost: the path is cleared after the first removal, so a later call
    // does nothing.
    void removeDownload()
    {
        if (!downloadPath.isEmpty())
            QFile::remove(downloadPath);
        downloadPath.clear();
    }
};

namespace {

// A new file "<releases>/.download-XXXXXX", open for writing. Its path goes into path at once,
// so that it is removed whatever happens next.
std::unique_ptr<QFile> makeDownloadFile(const QString &releasesPath, QString &path)
{
    // mkostemp writes the chosen name over the six X's in this buffer, so the buffer has to be a
    // modifiable copy, and it holds the real path afterwards.
    QByteArray pattern = QFile::encodeName(releasesPath + QStringLiteral("/.download-XXXXXX"));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw ReleaseRejected(std::string("Cannot make the download file: ") + std::strerror(errno));
    path = QFile::decodeName(pattern);
    auto file = std::make_unique<QFile>();
    // With AutoCloseHandle the QFile owns the descriptor once open succeeds. When open fails the
    // descriptor is still ours and is closed by hand.
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw ReleaseRejected("Cannot write the download file");
    }
    return file;
}

} // namespace

ReleaseUpdater::ReleaseUpdater(UpdateSettings settings, QString programPath, std::shared_ptr<Relauncher> relauncher,
                               SilentUserDriver &driver, Delegate delegate)
    : settings_(std::move(settings)), programPath_(std::move(programPath)), relauncher_(std::move(relauncher)),
      driver_(&driver), delegate_(std::move(delegate))
{
}

// Stops the run while the members are still alive. The coroutine keeps its Run through its own
// shared pointer and touches only that from then on.
ReleaseUpdater::~ReleaseUpdater()
{
    stopRunning();
}

void ReleaseUpdater::start()
{
    // Each step here may throw and leave the later members unset. The caller then has to drop the
    // updater, because check() dereferences checked_, root_ and network_ without testing them.
    checked_ = checkSettings(settings_);
    root_ = InstallRoot::find(programPath_);
    root_->removeLeftovers();
    network_ = std::make_unique<QNetworkAccessManager>();
}

void ReleaseUpdater::checkForUpdates()
{
    stopRunning();
    // Once a release is ready the program is about to be replaced, so a new request is turned
    // down, which answers its pending call "failed".
    if (relaunching_) {
        driver_->dismissUpdateInstallation();
        return;
    }
    running_ = std::make_shared<Run>();
    detach(check(running_), "update check");
}

void ReleaseUpdater::stopRunning()
{
    // running_ is emptied before stop() is called, so code resumed by the abort finds no current
    // run.
    if (auto run = std::exchange(running_, nullptr))
        run->stop();
}

// The run is taken by value, so the coroutine frame holds its own share and the flag outlives the
// updater.
QCoro::Task<void> ReleaseUpdater::check(std::shared_ptr<Run> run)
{
    // Copies, so that a stopped run never reads the updater again.
    const CheckedSettings settings = *checked_;
    const QString releasesPath = root_->releasesPath();
    try {
        QByteArray feedBytes;
        auto fetchingFeed = fetchOverHttps(*network_, settings.feed, settings.tls, maxFeedBytes,
                                           [&feedBytes](QByteArrayView piece) {
                                               feedBytes.append(piece);
                                               return true;
                                           },
                                           &run->reply);
        co_await std::move(fetchingFeed);
        // Nothing has been downloaded yet at this point, so a stopped run has no file to tidy.
        if (run->stopped)
            co_return;
        const UpdateFeed feed = readUpdateFeed(feedBytes);
        const std::optional<std::size_t> chosen = delegate_(feed);
        if (!chosen) {
            driver_->updateNotFound();
            co_return;
        }
        // The delegate's answer is an index into feed.items of this same feed.
        const ReleaseEnclosure release = readEnclosure(feed.items[*chosen]);

        std::unique_ptr<QFile> download = makeDownloadFile(releasesPath, run->downloadPath);
        QFile *writing = download.get();
        auto downloading = fetchOverHttps(*network_, release.url, settings.tls, release.length,
                                          [writing](QByteArrayView piece) {
                                              // A short write, as on a full disk, makes the
                                              // callback return false.
                                              return writing->write(piece.data(), piece.size()) == piece.size();
                                          },
                                          &run->reply);
        const qint64 received = co_await std::move(downloading);
        if (run->stopped) {
            run->removeDownload();
            co_return;
        }
        // The length must match exactly: with 1000 announced and 999 received, the check ends in
        // an error before any signature work.
        if (received != release.length)
            throw ReleaseRejected("The release is " + std::to_string(received) + " bytes long, not "
                                  + std::to_string(release.length));
        if (!download->flush())
            throw ReleaseRejected("Cannot write the download file");
        // Closes the file before the worker is given its path; the flush above has already shown
        // that the buffered bytes could be written.
        download.reset();

        const QString downloadPath = run->downloadPath;
        const QByteArray releaseKey = settings.releaseKey;
        // Runs on the worker, so it captures copies and a share of the run. That share keeps
        // &run->stopped valid even if the updater is destroyed during the unpacking.
        std::function<PreparedRelease()> prepare = [run, downloadPath, release, releaseKey, releasesPath]() {
            return prepareRelease(downloadPath, release.length, releaseKey, release.edSignature, releasesPath, {},
                                  &run->stopped);
        };
        auto preparing = offMainThread<PreparedRelease>(std::move(prepare));
        const PreparedRelease prepared = co_await std::move(preparing);
        run->removeDownload();
        // A finished release folder stays even when this run was stopped: it is complete and
        // checked, and the run that replaced this one may be using the very same folder.
        if (run->stopped)
            co_return;

        // The run is let go first, so a later check or the destructor no longer stops it, and
        // relaunching_ is set before the driver answers, so a request arriving from then on is
        // dismissed.
        running_ = nullptr;
        relaunching_ = true;
        driver_->readyToInstallAndRelaunch();
        installAndRelaunch(releasesPath, prepared);
    } catch (const std::exception &error) {
        // A stopped run also ends here when its wait throws. It removes its file and stays silent,
        // since the driver's pending call may belong to a newer check.
        run->removeDownload();
        if (run->stopped)
            co_return;
        running_ = nullptr;
        driver_->updaterError(QString::fromUtf8(error.what()));
    }
}

void ReleaseUpdater::installAndRelaunch(const QString &releasesPath, const PreparedRelease &prepared)
{
    // Past "started" nothing is answered any more: a failure is logged, and "current" keeps the
    // release that is running.
    auto giveUp = [&](const QString &why, bool currentRestored) {
        qWarning().noquote() << "Update: the new release was not started:" << why;
        relaunching_ = false;
        // The folder goes only if this run made it and "current" does not point at it. A folder
        // that was there before, or one "current" may still name, is kept.
        if (currentRestored && prepared.created)
            QDir(releasesPath + u'/' + prepared.name).removeRecursively();
    };
    QByteArray previous;
    try {
        // Read before the switch, as it is what "current" is set back to when the relaunch fails.
        previous = root_->currentTarget();
        root_->pointCurrentAt(QByteArrayLiteral("releases/") + prepared.name.toLatin1());
    } catch (const std::exception &error) {
        giveUp(QString::fromUtf8(error.what()), true);
        return;
    }
    if (!relauncher_->relaunch(root_->currentProgram())) {
        try {
            root_->pointCurrentAt(previous);
        } catch (const std::exception &error) {
            giveUp(QStringLiteral("it did not start, and \"current\" could not be set back: ")
                       + QString::fromUtf8(error.what()),
                   false);
            return;
        }
        giveUp(QStringLiteral("it did not start"), true);
        return;
    }
    // relaunching_ stays true from here, so requests that arrive while the program is closing are
    // dismissed.
    relauncher_->quit();
}

} // namespace kuvra::renewer
