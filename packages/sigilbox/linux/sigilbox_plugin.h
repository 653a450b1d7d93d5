#pragma once

#include "key_item_store.h"
#include "presence_gate.h"

#include "method_channel/method_channel.h"
#include "method_channel/plugin_registry.h"

#include <memory>

namespace kuvra::sigilbox {

// The key plug-in: P-256 keys kept in the key store, answering the "app.kuvra/sigilbox"
// channel. The private scalar never leaves the plug-in; keys made with needsUser sign only after
// the presence gate approves, whichever method asks. Keys are software keys: "hardware" is
// always false.
class SigilboxPlugin final : public Plugin {
public:
    static constexpr const char *channelName = "app.kuvra/sigilbox";

    SigilboxPlugin(Messenger &messenger, std::shared_ptr<KeyItemStore> store, std::shared_ptr<PresenceGate> gate);
    ~SigilboxPlugin() override;

    // The production plug-in: keys in the Secret Service, presence as the account password.
    static void registerWith(PluginRegistrar &registrar);

    void handle(const MethodCall &call, MethodResult result) const;

private:
    MethodChannel channel_;
    std::shared_ptr<KeyItemStore> store_;
    std::shared_ptr<PresenceGate> gate_;
};

} // namespace kuvra::sigilbox
