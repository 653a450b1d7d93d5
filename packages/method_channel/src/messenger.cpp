/*
 * Keeps the handlers by channel name and passes each call straight to the matching one, on the
 * caller's stack. A handler that throws a std::exception is turned into an error answer, so the
 * caller still hears back.
 */
#include "messenger.h"

#include <QDebug>

#include <exception>

namespace kuvra {

Messenger &Messenger::standard()
{
    static Messenger messenger;
    return messenger;
}

void Messenger::setHandler(const QString &channel, MethodCallHandler handler)
{
    // Replacing a handler only swaps the map's pointer; a call in progress keeps the old one
    // through its own copy.
    if (handler)
        handlers_[channel] = std::make_shared<const MethodCallHandler>(std::move(handler));
    else
        handlers_.erase(channel);
}

bool Messenger::hasHandler(const QString &channel) const
{
    return handlers_.contains(channel);
}

bool Messenger::send(const QString &channel, const MethodCall &call, MethodResult result) const
{
    auto entry = handlers_.find(channel);
    if (entry == handlers_.end())
        return false;
    // Held here so a handler that removes itself while handling stays alive until it returns.
    std::shared_ptr<const MethodCallHandler> handler = entry->second;
    // The handler gets a copy of result, so this one is still usable in the catch below.
    // Exceptions not derived from std::exception pass on to the caller of send().
    try {
        (*handler)(call, result);
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Handler of" << channel << "threw:" << failure.what();
        // A handler may answer first and throw afterwards; its own answer then stands.
        if (!result.answered())
            result.error(QStringLiteral("error"), QString::fromUtf8(failure.what()));
    }
    return true;
}

} // namespace kuvra
