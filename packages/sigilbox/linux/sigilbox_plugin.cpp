/*
 * Answers the channel's method calls by running one coroutine per call over the key store and the
 * presence gate. handle reads the arguments and starts the work; run awaits it and turns its value
 * or exception into the reply. Signing loads the key, asks the gate if the key needs the user, and
 * only then computes the signature. Key generation, public point derivation and signing go through
 * offMainThread. The coroutines share no state but the store and the gate, which each call holds
 * by shared pointer.
 */
#include "sigilbox_plugin.h"

#include "key_error.h"
#include "key_item.h"
#include "p256_key.h"
#include "pam_password_check.h"
#include "password_presence_gate.h"
#include "sync/secret_bytes.h"
#include "secret_service_key_store.h"

#include "method_channel/off_main_thread.h"
#include "sync/detach.h"

namespace kuvra::sigilbox {
namespace {

// There is no key hardware behind this store; a hardware-backed store would answer true here.
constexpr bool hardware = false;

using Services = std::pair<std::shared_ptr<KeyItemStore>, std::shared_ptr<PresenceGate>>;

// A KeyError carries its own text, which is returned even when empty. For other exceptions what()
// is read as UTF-8, and the fallback replaces only an empty text.
QString describe(const std::exception &error, const QString &fallback)
{
    if (auto keyError = dynamic_cast<const KeyError *>(&error))
        return keyError->text();
    const QString text = QString::fromUtf8(error.what());
    return text.isEmpty() ? fallback : text;
}

// Loads and decodes the key under the alias. Any status that is not ok becomes an Unavailable
// error, so alias "work" with code 5 reads "No key work (5)". The references must outlive the
// task; callers keep both in their own coroutine frames while they await it.
QCoro::Task<KeyItem> privateKey(KeyItemStore &store, const QString &alias)
{
    // Tasks are made in statements of their own: GCC 12 may destroy the temporaries of a
    // co_await expression twice.
    auto lookingUp = store.get(tagOf(alias));
    KeyItemLookup lookup = co_await std::move(lookingUp);
    if (!lookup.status.ok())
        throw KeyError::unavailable(QStringLiteral("No key ") + alias + QStringLiteral(" (") +
                                    QString::number(lookup.status.code) + u')');
    KeyItem item = decodeKeyItem(lookup.blob);
    wipe(lookup.blob);
    co_return item;
}

// Replaces the key under the alias. The old key is removed before the presence check and before
// generation, so a create that fails later does not bring it back. The public point is returned
// only once the new item has been stored.
QCoro::Task<ChannelValue> create(Services services, QString alias, bool needsUser)
{
    const auto store = services.first;
    const auto gate = services.second;
    // Whatever happens next, an older key under the alias is gone.
    auto removing = store->remove(tagOf(alias));
    co_await std::move(removing);
    if (needsUser && !gate->available())
        throw KeyError::unavailable(QStringLiteral("This device cannot ask for the user's presence"));

    auto generating = offMainThread<NewKey>(generateP256Key);
    NewKey made = co_await std::move(generating);
    KeyItem item{std::move(made.scalar), needsUser, accessibilityFor(needsUser)};
    auto storing = store->put(tagOf(alias), encodeKeyItem(item));
    const KeyStoreStatus stored = co_await std::move(storing);
    if (!stored.ok())
        throw KeyError::unavailable(stored.description.isEmpty() ? QStringLiteral("Unknown error")
                                                                 : stored.description);
    co_return ChannelValue::Map{{"publicKey", made.publicPoint}, {"hardware", hardware}};
}

// Answers with the public point, derived anew from the stored scalar, or with an empty value when
// the lookup fails. No presence check is made, even for a key that needs the user, since nothing
// is signed.
QCoro::Task<ChannelValue> publicKey(Services services, QString alias)
{
    std::optional<KeyItem> item;
    try {
        item = co_await privateKey(*services.first, alias);
    } catch (const KeyError &error) {
        // Only Unavailable means there is no key to show. Other kinds go on to run and become an
        // error reply.
        if (error.kind() != KeyError::Kind::Unavailable)
            throw;
    }
    if (!item)
        co_return ChannelValue();
    // The worker's lambda may be copied, so it shares one scalar by pointer instead of duplicating
    // the secret. Botan's secure_vector clears its memory when the last holder lets go.
    auto scalar = std::make_shared<const Botan::secure_vector<std::uint8_t>>(std::move(item->scalar));
    auto deriving = offMainThread<QByteArray>([scalar]() { return publicPointOf(*scalar); });
    co_return co_await std::move(deriving);
}

// The presence check of a user-presence key. With a prompt (sign) a dismissed or failed check
// is "cancelled"; without one (signNow) every failure is "failed".
QCoro::Task<void> confirmPresence(PresenceGate &gate, QString reason, bool prompted)
{
    auto asking = gate.confirm(std::move(reason));
    const PresenceOutcome outcome = co_await std::move(asking);
    switch (outcome.kind) {
    case PresenceOutcome::Kind::Approved:
        co_return;
    case PresenceOutcome::Kind::Cancelled:
    // With "Authentication failure" as the description, sign throws cancelled and signNow throws
    // failed, both with that text. Kind::Error is failed in either mode.
    case PresenceOutcome::Kind::AuthFailed:
        if (prompted)
            throw KeyError::cancelled(outcome.description.isEmpty() ? QStringLiteral("Signing failed")
                                                                    : outcome.description);
        break;
    case PresenceOutcome::Kind::Error:
        break;
    }
    const QString fallback = prompted ? QStringLiteral("Signing failed") : QStringLiteral("Unknown error");
    throw KeyError::failed(outcome.description.isEmpty() ? fallback : outcome.description);
}

QCoro::Task<ChannelValue> sign(Services services, QString alias, QByteArray message, QString reason, bool prompted)
{
    const auto store = services.first;
    const auto gate = services.second;
    KeyItem item = co_await privateKey(*store, alias);
    // The key item itself says whether the user is needed, so the caller cannot skip the check by
    // choosing signNow. A refusal throws here, before the scalar reaches the worker.
    if (item.needsUser) {
        auto confirming = confirmPresence(*gate, std::move(reason), prompted);
        co_await std::move(confirming);
    }

    auto scalar = std::make_shared<const Botan::secure_vector<std::uint8_t>>(std::move(item.scalar));
    auto signing = offMainThread<QByteArray>([scalar, message]() { return signDer(*scalar, message); });
    // Whatever the signing throws is reported as a failed KeyError with the best text at hand.
    try {
        co_return co_await std::move(signing);
    } catch (const std::exception &error) {
        throw KeyError::failed(describe(error, prompted ? QStringLiteral("Signing failed") : QStringLiteral("Unknown error")));
    }
}

QCoro::Task<ChannelValue> remove(Services services, QString alias)
{
    auto removing = services.first->remove(tagOf(alias));
    co_await std::move(removing);
    co_return ChannelValue();
}

// Turns the outcome of one call's work into its one answer.
QCoro::Task<void> run(MethodResult result, QCoro::Task<ChannelValue> work)
{
    // The catches go from the most specific to the widest. The last one keeps unknown exceptions
    // from escaping the detached task and leaving the call without an answer.
    try {
        ChannelValue value = co_await std::move(work);
        result.success(std::move(value));
    } catch (const KeyError &error) {
        result.error(error.code(), error.text());
    } catch (const std::exception &error) {
        result.error(QStringLiteral("failed"), describe(error, QStringLiteral("Unknown error")));
    } catch (...) {
        result.error(QStringLiteral("failed"), QStringLiteral("Unknown error"));
    }
}

} // namespace

SigilboxPlugin::SigilboxPlugin(Messenger &messenger, std::shared_ptr<KeyItemStore> store,
                               std::shared_ptr<PresenceGate> gate)
    : channel_(messenger, QString::fromLatin1(channelName)), store_(std::move(store)), gate_(std::move(gate))
{
    channel_.setMethodCallHandler([this](const MethodCall &call, MethodResult result) { handle(call, result); });
}

SigilboxPlugin::~SigilboxPlugin()
{
    // The handler captures this, so it is taken off the channel before the members go. Calls
    // already running do not use the plug-in object; they hold the store and gate themselves.
    channel_.setMethodCallHandler({});
}

void SigilboxPlugin::registerWith(PluginRegistrar &registrar)
{
    registrar.addPlugin(std::make_unique<SigilboxPlugin>(
        registrar.messenger(), std::make_shared<SecretServiceKeyStore>(),
        std::make_shared<PasswordPresenceGate>(std::make_shared<PamPasswordCheck>())));
}

void SigilboxPlugin::handle(const MethodCall &call, MethodResult result) const
{
    // Static, so that the reference below stays valid when the call's arguments are not a map.
    // Every argument then counts as missing.
    static const ChannelValue::Map noArguments;
    const ChannelValue::Map *found = call.arguments.asMap();
    const ChannelValue::Map &arguments = found ? *found : noArguments;
    auto argument = [&](const char *key) -> const ChannelValue * {
        auto entry = arguments.find(QString::fromLatin1(key));
        return entry == arguments.end() ? nullptr : &entry->second;
    };
    auto text = [&](const char *key) {
        const ChannelValue *value = argument(key);
        return value && value->asText() ? *value->asText() : QString();
    };
    const QString alias = text("alias");
    const QString &method = call.method;
    // Passed by value into each coroutine, because the detached work can outlive both this call
    // and the plug-in.
    const Services services{store_, gate_};

    if (method == QStringLiteral("support")) {
        result.success(ChannelValue::Map{{"available", gate_->available()}, {"hardware", hardware}});
        return;
    }
    if (method == QStringLiteral("create")) {
        const ChannelValue *needsUser = argument("needsUser");
        // A missing or non-boolean needsUser counts as true, so a key goes without the presence
        // check only when the caller says false outright.
        const bool wantsUser = needsUser && needsUser->asBool() ? *needsUser->asBool() : true;
        detach(run(result, create(services, alias, wantsUser)), "sigilbox create");
        return;
    }
    if (method == QStringLiteral("publicKey")) {
        detach(run(result, publicKey(services, alias)), "sigilbox publicKey");
        return;
    }
    if (method == QStringLiteral("sign") || method == QStringLiteral("signNow")) {
        const ChannelValue *message = argument("message");
        // Missing or non-byte messages are answered here, before the key is loaded or the user is
        // asked.
        if (!message || !message->asBytes()) {
            result.error(QStringLiteral("failed"), QStringLiteral("No message"));
            return;
        }
        // signNow passes no reason, even if the caller sent one.
        const bool prompted = method == QStringLiteral("sign");
        detach(run(result, sign(services, alias, *message->asBytes(), prompted ? text("reason") : QString(), prompted)),
               "sigilbox sign");
        return;
    }
    if (method == QStringLiteral("delete")) {
        detach(run(result, remove(services, alias)), "sigilbox delete");
        return;
    }
    result.notImplemented();
}

} // namespace kuvra::sigilbox
