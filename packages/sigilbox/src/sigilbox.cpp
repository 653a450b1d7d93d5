/*
 * Client side of the key plug-in: each operation packs its arguments into a map, sends them
 * through call() and, where it has a result, checks the answer's shape before returning a typed
 * value. call() is where channel errors for a cancelled prompt or an unavailable key become the
 * app's own error types. An answer of the wrong shape ends in FormatError.
 */
#include "sigilbox.h"

#include "device_key_errors.h"

#include "method_channel/channel_errors.h"
#include "sync/crypto_util.h"
#include "sync/errors.h"

namespace kuvra {
namespace {

using Map = ChannelValue::Map;

// A flag counts only when the plug-in sent the boolean true; 1, "true" or a missing entry do not.
bool isTrue(const ChannelValue *value)
{
    return value && value->asBool() && *value->asBool();
}

const ChannelValue &requireMap(const ChannelValue &answer, const char *method)
{
    if (!answer.asMap())
        throw FormatError(std::string("The key plug-in's answer to ") + method + " is not a map");
    return answer;
}

// A missing entry, a value that is not bytes and bytes that are no valid point all end in the same
// error.
QByteArray checkedPoint(const ChannelValue *value)
{
    const QByteArray *bytes = value ? value->asBytes() : nullptr;
    if (!bytes || !isValidP256Point(*bytes))
        throw FormatError("Not an uncompressed P-256 point");
    return *bytes;
}

// The plug-in signs in DER; everything else in the app handles r‖s.
QByteArray rawSignature(const ChannelValue &answer)
{
    const QByteArray *der = answer.asBytes();
    if (!der)
        throw FormatError("The key plug-in answered no signature");
    return derSignatureToRaw(*der);
}

} // namespace

Sigilbox::Sigilbox(Messenger &messenger) : channel_(messenger, QString::fromLatin1(channelName)) {}

const Sigilbox &Sigilbox::shared()
{
    // Made on the first call, and C++ guarantees that this happens once even if several threads
    // arrive together.
    static const Sigilbox instance(Messenger::standard());
    return instance;
}

QCoro::Task<ChannelValue> Sigilbox::call(QString method, ChannelValue arguments) const
{
    // The invocation is made in a statement of its own: GCC 12 may destroy the temporaries of a
    // co_await expression twice. Nothing of this object is used once it is sent.
    auto invoking = channel_.invoke(std::move(method), std::move(arguments));
    try {
        // Awaited inside the try block, because the plug-in's error is thrown here on resumption
        // and not by invoke() above.
        co_return co_await std::move(invoking);
    } catch (const PlatformError &error) {
        // An error without text falls back to its code, so the message is, for example,
        // "cancelled" and not empty.
        const std::string message = (error.text().isEmpty() ? error.code() : error.text()).toStdString();
        if (error.code() == QStringLiteral("cancelled"))
            throw DeviceKeyCancelled(message);
        if (error.code() == QStringLiteral("unavailable"))
            throw DeviceKeyUnavailable(message);
        // Other codes, such as "failed", go on to the caller as the PlatformError they were.
        throw;
    }
}

QCoro::Task<KeySupport> Sigilbox::support() const
{
    auto calling = call(QStringLiteral("support"));
    const ChannelValue answer = co_await std::move(calling);
    requireMap(answer, "support");
    co_return KeySupport{isTrue(answer.find(QStringLiteral("available"))),
                         isTrue(answer.find(QStringLiteral("hardware")))};
}

QCoro::Task<CreatedKey> Sigilbox::create(QString alias, bool needsUser) const
{
    auto calling = call(QStringLiteral("create"), Map{{"alias", std::move(alias)}, {"needsUser", needsUser}});
    const ChannelValue answer = co_await std::move(calling);
    requireMap(answer, "create");
    QByteArray point = checkedPoint(answer.find(QStringLiteral("publicKey")));
    co_return CreatedKey{isTrue(answer.find(QStringLiteral("hardware"))), std::move(point)};
}

QCoro::Task<QByteArray> Sigilbox::sign(QString alias, QByteArray message, std::optional<QString> reason) const
{
    // Without a reason the entry is sent as null and not left out; an empty string stays an empty
    // string.
    ChannelValue reasonValue = reason ? ChannelValue(std::move(*reason)) : ChannelValue();
    auto calling = call(QStringLiteral("sign"), Map{{"alias", std::move(alias)},
                                                   {"message", std::move(message)},
                                                   {"reason", std::move(reasonValue)}});
    const ChannelValue answer = co_await std::move(calling);
    co_return rawSignature(answer);
}

QCoro::Task<QByteArray> Sigilbox::signNow(QString alias, QByteArray message) const
{
    auto calling = call(QStringLiteral("signNow"), Map{{"alias", std::move(alias)}, {"message", std::move(message)}});
    const ChannelValue answer = co_await std::move(calling);
    co_return rawSignature(answer);
}

QCoro::Task<void> Sigilbox::remove(QString alias) const
{
    auto calling = call(QStringLiteral("delete"), Map{{"alias", std::move(alias)}});
    // The answer is dropped, but awaiting it still lets a failure reach the caller.
    co_await std::move(calling);
}

} // namespace kuvra
