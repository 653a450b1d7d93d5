#pragma once

#include "channel_value.h"
#include "method_result.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace kuvra {

struct MethodCall {
    QString method;
    ChannelValue arguments;
};

using MethodCallHandler = std::function<void(const MethodCall &, MethodResult)>;

// The switchboard between the app and its plug-ins: one handler per channel name. Used on the
// main thread only; answers may come from any thread (MethodResult brings them back).
class Messenger {
public:
    Messenger() = default;
    Messenger(const Messenger &) = delete;
    Messenger &operator=(const Messenger &) = delete;

    // The process's own messenger: the runner registers the plug-ins on it and the app calls
    // them through it.
    static Messenger &standard();

    // An empty handler removes the channel's handler.
    void setHandler(const QString &channel, MethodCallHandler handler);
    bool hasHandler(const QString &channel) const;

    // Hands the call to the channel's handler. False when no handler serves the channel; then
    // nothing is answered.
    bool send(const QString &channel, const MethodCall &call, MethodResult result) const;

private:
    std::map<QString, std::shared_ptr<const MethodCallHandler>> handlers_;
};

} // namespace kuvra
