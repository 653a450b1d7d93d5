/*
 * Turns an "install" call on the method channel into an update check and makes sure that its
 * answer is handed on. The updater and its driver are made at the first valid call and kept for
 * later ones. The wanted version and signature are stored first, because the updater asks for them
 * through its delegate only once the feed has arrived.
 */
#include "renewer_plugin.h"

#include "relauncher.h"
#include "release_updater.h"
#include "silent_user_driver.h"

#include <QCoreApplication>
#include <QDebug>

namespace kuvra::renewer {

UpdaterEnvironment UpdaterEnvironment::production()
{
    return {UpdateSettings::fromBuild(), QCoreApplication::applicationFilePath(),
            std::make_shared<ProcessRelauncher>()};
}

RenewerPlugin::RenewerPlugin(Messenger &messenger, UpdaterEnvironment environment)
    : channel_(messenger, QString::fromLatin1(channelName)), environment_(std::move(environment))
{
    channel_.setMethodCallHandler([this](const MethodCall &call, MethodResult result) { handle(call, result); });
}

RenewerPlugin::~RenewerPlugin()
{
    // The handler captures this, so it is taken off before the members it uses are destroyed.
    channel_.setMethodCallHandler({});
}

void RenewerPlugin::registerWith(PluginRegistrar &registrar)
{
    registrar.addPlugin(std::make_unique<RenewerPlugin>(registrar.messenger(), UpdaterEnvironment::production()));
}

void RenewerPlugin::handle(const MethodCall &call, MethodResult result)
{
    if (call.method != QStringLiteral("install")) {
        result.notImplemented();
        return;
    }
    // Only a map holding both as texts; nothing is converted.
    const ChannelValue *version = call.arguments.find(QStringLiteral("version"));
    const ChannelValue *edSignature = call.arguments.find(QStringLiteral("edSignature"));
    // A missing value or one that is not text is answered "failed" at once, before the pending
    // call or a running check is touched.
    if (!version || !version->asText() || !edSignature || !edSignature->asText()) {
        result.success(QStringLiteral("failed"));
        return;
    }
    install(*version->asText(), *edSignature->asText(), std::move(result));
}

void RenewerPlugin::install(QString version, QString edSignature, MethodResult answer)
{
    // Replaces what an earlier call asked for; the check that was using it is stopped by
    // checkForUpdates() below.
    expected_ = ExpectedRelease{std::move(version), std::move(edSignature)};
    if (!updater_) {
        auto driver = std::make_unique<SilentUserDriver>();
        auto updater = std::make_unique<ReleaseUpdater>(
            environment_.settings, environment_.programPath, environment_.relauncher, *driver,
            [this](const UpdateFeed &feed) { return bestValidUpdate(feed); });
        try {
            // The members are filled only after start() succeeds, so after a failure the next call
            // tries again from scratch. The driver does not hold the answer yet, so it is given
            // here directly.
            updater->start();
        } catch (const std::exception &error) {
            qWarning().noquote() << "Update: the updater cannot start:" << QString::fromUtf8(error.what());
            answer.success(QStringLiteral("failed"));
            return;
        }
        // Automatic checks and downloads need no switching off: this updater has none.
        driver_ = std::move(driver);
        updater_ = std::move(updater);
    }
    // The answer must be held before the check starts, because checkForUpdates() may dismiss the
    // request at once and that dismissal answers the held call.
    driver_->hold(std::move(answer));
    updater_->checkForUpdates();
}

std::optional<std::size_t> RenewerPlugin::bestValidUpdate(const UpdateFeed &feed) const
{
    return renewer::bestValidUpdate(feed, expected_);
}

} // namespace kuvra::renewer
