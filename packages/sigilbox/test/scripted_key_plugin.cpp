/*
 * Plays the key plug-in on a messenger: it records each call as text, then answers from what the
 * test set up by method name, or says not implemented. While holding, it queues calls, and release
 * answers them in order. Answers are chosen at reply time, so one scripted during a hold still
 * applies.
 */
#include "scripted_key_plugin.h"

namespace kuvra::testing {

ScriptedKeyPlugin::ScriptedKeyPlugin(Messenger &messenger) : messenger_(messenger)
{
    messenger_.setHandler(QString::fromLatin1(channelName), [this](const MethodCall &call, MethodResult result) {
        calls_ << call.method + u' ' + call.arguments.describe();
        if (holding_)
            held_.emplace_back(call, std::move(result));
        else
            reply(call, result);
    });
}

ScriptedKeyPlugin::~ScriptedKeyPlugin()
{
    messenger_.setHandler(QString::fromLatin1(channelName), {});
}

void ScriptedKeyPlugin::answer(const QString &method, ChannelValue value)
{
    // reply looks at responders first, so an old one left here would hide this answer.
    responders_.erase(method);
    script_[method] = MethodAnswer{MethodAnswer::Kind::Success, std::move(value), {}, {}, {}};
}

void ScriptedKeyPlugin::fail(const QString &method, const QString &code, const QString &message)
{
    responders_.erase(method);
    script_[method] = MethodAnswer{MethodAnswer::Kind::Error, {}, code, message, {}};
}

void ScriptedKeyPlugin::answerWith(const QString &method, std::function<MethodAnswer(const MethodCall &)> respond)
{
    script_.erase(method);
    responders_[method] = std::move(respond);
}

void ScriptedKeyPlugin::release()
{
    // Holding ends and the queue is moved out first, so a call arriving during a reply is answered
    // at once and cannot alter the list being walked.
    holding_ = false;
    auto held = std::move(held_);
    held_.clear();
    for (const auto &[call, result] : held)
        reply(call, result);
}

void ScriptedKeyPlugin::reply(const MethodCall &call, const MethodResult &result) const
{
    MethodAnswer answer;
    if (const auto responder = responders_.find(call.method); responder != responders_.end()) {
        answer = responder->second(call);
    } else {
        const auto scripted = script_.find(call.method);
        if (scripted == script_.end())
            return result.notImplemented();
        answer = scripted->second;
    }
    if (answer.kind == MethodAnswer::Kind::Error)
        result.error(answer.code, answer.message);
    else
        result.success(answer.value);
}

} // namespace kuvra::testing
