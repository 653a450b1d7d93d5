#pragma once

#include "update_feed.h"
#include "update_settings.h"

#include "method_channel/method_channel.h"
#include "method_channel/plugin_registry.h"

#include <memory>
#include <optional>

namespace kuvra::renewer {

class ReleaseUpdater;
class Relauncher;
class SilentUserDriver;

// What the updater is made from: its settings, the path of the running program (which tells
// the install root) and the way to relaunch.
struct UpdaterEnvironment {
    UpdateSettings settings;
    QString programPath;
    std::shared_ptr<Relauncher> relauncher;

    // The settings built in, this process's program, a real relaunch.
    static UpdaterEnvironment production();
};

// The updater plug-in on the channel "kuvra/renewer". Its one method, "install" with the texts
// "version" and "edSignature", installs the feed's release of that version whose signature text
// is that one, and relaunches into it. Each call is answered once with the text "started" (just
// before the relaunch) or "failed". Nothing is checked or downloaded unless asked, and nothing
// about this machine is sent.
class RenewerPlugin final : public Plugin {
public:
    static constexpr const char *channelName = "kuvra/renewer";

    RenewerPlugin(Messenger &messenger, UpdaterEnvironment environment);
    ~RenewerPlugin() override;

    static void registerWith(PluginRegistrar &registrar);

    void handle(const MethodCall &call, MethodResult result);
    void install(QString version, QString edSignature, MethodResult answer);

    // The updater's delegate: which feed item to install for the release last asked for.
    std::optional<std::size_t> bestValidUpdate(const UpdateFeed &feed) const;

private:
    MethodChannel channel_;
    UpdaterEnvironment environment_;
    std::optional<ExpectedRelease> expected_;
    // The updater refers to the driver, so it is declared after it and goes first.
    std::unique_ptr<SilentUserDriver> driver_;
    std::unique_ptr<ReleaseUpdater> updater_;
};

} // namespace kuvra::renewer
