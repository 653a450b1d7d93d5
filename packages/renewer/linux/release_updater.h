#pragma once

#include "install_root.h"
#include "update_feed.h"
#include "update_settings.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kuvra::renewer {

class Relauncher;
class SilentUserDriver;
struct PreparedRelease;

// The updater: on each check it reads the feed, asks its delegate which item to install,
// downloads that item's archive into the install root, checks the archive's signature against
// the release key, unpacks it into a release folder of its own, tells the driver it is ready,
// points "current" at the new release and relaunches the program from there. It never checks
// on its own. Every failure before "ready" goes to the driver as an error and leaves the install
// root as it was. Lives on the main thread; only the checking and unpacking run on a worker.
class ReleaseUpdater {
public:
    // The item of the feed to install, or nothing.
    using Delegate = std::function<std::optional<std::size_t>(const UpdateFeed &)>;

    ReleaseUpdater(UpdateSettings settings, QString programPath, std::shared_ptr<Relauncher> relauncher,
                   SilentUserDriver &driver, Delegate delegate);
    ReleaseUpdater(const ReleaseUpdater &) = delete;
    ReleaseUpdater &operator=(const ReleaseUpdater &) = delete;
    // Stops a check still running; its files go and the driver hears nothing more from it.
    ~ReleaseUpdater();

    // Reads the settings and finds the install root. Throws UpdaterUnavailable; the updater is
    // then of no use.
    void start();

    // Starts one check now. A check still running that has not reached "ready" is stopped first.
    void checkForUpdates();

private:
    struct Run;

    QCoro::Task<void> check(std::shared_ptr<Run> run);
    void installAndRelaunch(const QString &releasesPath, const PreparedRelease &prepared);
    void stopRunning();

    UpdateSettings settings_;
    QString programPath_;
    std::shared_ptr<Relauncher> relauncher_;
    SilentUserDriver *driver_;
    Delegate delegate_;

    std::optional<CheckedSettings> checked_;
    std::optional<InstallRoot> root_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::shared_ptr<Run> running_;
    bool relaunching_ = false;
};

} // namespace kuvra::renewer
