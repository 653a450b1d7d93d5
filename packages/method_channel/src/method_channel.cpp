/*
 * Turns a callback-style call on the messenger into a coroutine. invoke() sends the call with a
 * MethodResult that fills a SharedResult, waits for it, and then returns the value or throws the
 * error that fits the answer.
 */
#include "method_channel.h"

#include "channel_errors.h"

#include "sync/shared_result.h"

namespace kuvra {

MethodChannel::MethodChannel(Messenger &messenger, QString name) : messenger_(&messenger), name_(std::move(name))
{
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    messenger_->setHandler(name_, std::move(handler));
}

QCoro::Task<ChannelValue> MethodChannel::invoke(QString method, ChannelValue arguments) const
{
    // Copied before the first suspension: the channel object may be gone when the answer comes.
    const QString channel = name_;
    // Checked up front because send() would only return false and leave the wait without an error
    // that names the missing plug-in.
    if (!messenger_->hasHandler(channel))
        throw MissingPlugin(channel, method);
    SharedResult<MethodAnswer> reply;
    // The callback owns its own copy of reply, so it does not depend on this coroutine's frame.
    MethodResult result([reply](MethodAnswer answer) mutable { reply.setValue(std::move(answer)); });
    // result must be moved, not copied: a copy left in this frame would live through the wait, and
    // a call dropped by the handler would never count as unanswered. method is copied because
    // NotImplemented needs it later.
    messenger_->send(channel, MethodCall{method, std::move(arguments)}, std::move(result));

    const MethodAnswer answer = co_await reply.wait();
    switch (answer.kind) {
    case MethodAnswer::Kind::Success:
        co_return answer.value;
    case MethodAnswer::Kind::Error:
        throw PlatformError(answer.code, answer.message, answer.details);
    case MethodAnswer::Kind::NotImplemented:
        break;
    }
    throw NotImplemented(channel, method);
}

} // namespace kuvra
