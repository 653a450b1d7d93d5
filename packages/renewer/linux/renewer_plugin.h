#pragma once

#include "method_channel/method_channel.h"
#include "method_channel/plugin_registry.h"

namespace kuvra::renewer {

// The updater plug-in's channel "kuvra/renewer". Installing releases is not available in this
// build yet, so "install" is answered as not implemented, like every other method.
class RenewerPlugin final : public Plugin {
public:
    static constexpr const char *channelName = "kuvra/renewer";

    explicit RenewerPlugin(Messenger &messenger);
    ~RenewerPlugin() override;

    static void registerWith(PluginRegistrar &registrar);

    void handle(const MethodCall &call, MethodResult result) const;

private:
    MethodChannel channel_;
};

} // namespace kuvra::renewer
