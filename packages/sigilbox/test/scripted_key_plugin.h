#pragma once

#include "method_channel/messenger.h"

#include <QStringList>

#include <functional>

#include <map>
#include <vector>

namespace kuvra::testing {

// A stand-in for the key plug-in on a messenger: answers each method as scripted and records
// every call. Unscripted methods answer "not implemented". While holding, calls wait until
// released.
class ScriptedKeyPlugin {
public:
    static constexpr const char *channelName = "app.kuvra/sigilbox";

    explicit ScriptedKeyPlugin(Messenger &messenger);
    ~ScriptedKeyPlugin();

    void answer(const QString &method, ChannelValue value);
    void fail(const QString &method, const QString &code, const QString &message);
    // Answers each call of method with what respond makes of it, as a plug-in that signs does.
    void answerWith(const QString &method, std::function<MethodAnswer(const MethodCall &)> respond);

    void hold() { holding_ = true; }
    // Answers every held call, in order, as scripted now.
    void release();

    // Each call as "method arguments", the arguments as ChannelValue::describe writes them.
    const QStringList &calls() const { return calls_; }
    int heldCount() const { return static_cast<int>(held_.size()); }

private:
    void reply(const MethodCall &call, const MethodResult &result) const;

    Messenger &messenger_;
    std::map<QString, MethodAnswer> script_;
    std::map<QString, std::function<MethodAnswer(const MethodCall &)>> responders_;
    std::vector<std::pair<MethodCall, MethodResult>> held_;
    bool holding_ = false;
    QStringList calls_;
};

} // namespace kuvra::testing
