#include "renewer_plugin.h"

namespace kuvra::renewer {

RenewerPlugin::RenewerPlugin(Messenger &messenger) : channel_(messenger, QString::fromLatin1(channelName))
{
    channel_.setMethodCallHandler([this](const MethodCall &call, MethodResult result) { handle(call, result); });
}

RenewerPlugin::~RenewerPlugin()
{
    channel_.setMethodCallHandler({});
}

void RenewerPlugin::registerWith(PluginRegistrar &registrar)
{
    registrar.addPlugin(std::make_unique<RenewerPlugin>(registrar.messenger()));
}

void RenewerPlugin::handle(const MethodCall &, MethodResult result) const
{
    result.notImplemented();
}

} // namespace kuvra::renewer
