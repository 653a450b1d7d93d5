/*
 * Holds what the shell must remember between runs and keeps it in the vault as one JSON text. load
 * reads that text and rebuilds the state through fromJson; save goes the other way through toJson.
 * The keyring is not stored: it is handed in at load and used when key() opens the signer. The
 * JSON includes the enrolment's secret and, for a software key, the private scalar, so it belongs
 * in the vault alone.
 */
#include "device_state.h"

#include "head_vault.h"

#include "sync/bytes.h"
#include "sync/errors.h"
#include "sync/json_read.h"

#include <QDebug>

namespace kuvra {
namespace {

DeviceKeyRef readKeyRef(const nlohmann::json &json)
{
    // A "keyRef" that is not an object is passed over and the earlier forms are tried. toJson
    // writes "keyRef" alone, so an earlier form is replaced at the next save.
    if (const auto found = json.find("keyRef"); found != json.end() && found->is_object())
        return DeviceKeyRef::fromJson(*found);
    // The two earlier forms of the stored state, newest first.
    if (const auto found = json.find("keyAlias"); found != json.end() && found->is_string())
        return PlatformKeyRef{QString::fromStdString(found->get<std::string>())};
    if (const auto found = json.find("key"); found != json.end() && found->is_string())
        return SoftwareKeyRef{bytes::fromBase64(found->get<std::string>())};
    throw FormatError("A phone without a device key");
}

std::optional<QDateTime> readMoving(const nlohmann::json &json)
{
    const auto found = json.find("moving");
    if (found == json.end() || !found->is_string())
        return std::nullopt;
    const QDateTime moving = QDateTime::fromString(QString::fromStdString(found->get<std::string>()),
                                                   Qt::ISODateWithMs);
    // Absence means no move, but a text that is not a date is an error, so a damaged entry is not
    // mistaken for none.
    if (!moving.isValid())
        throw FormatError("Not a date and time: moving");
    return moving;
}

} // namespace

const QString ShellState::vaultKey = QStringLiteral("shell.state");

ShellState::ShellState(DeviceKeyRef keyRef, std::shared_ptr<DeviceKeyring> keys, DeviceEnrolment enrolment,
                       QList<RelayToken> tokens, std::optional<QDateTime> moving)
    : keyRef_(std::move(keyRef)),
      keys_(std::move(keys)),
      enrolment_(std::move(enrolment)),
      tokens_(std::move(tokens)),
      moving_(std::move(moving))
{
}

std::shared_ptr<DeviceSigner> ShellState::key() const
{
    // The constructor accepts a null keyring, so a state can be read, copied and saved without
    // one; just opening the key needs it.
    if (!keys_)
        throw StateError("No keyring was given to open the device key");
    // Asks the keyring anew on each call; the signer is not kept here.
    return keys_->open(deviceId(), keyRef_, enrolment_.certificate().key);
}

// An unset change keeps the current value, so "moving" can be set or replaced here but not
// cleared. The key reference and the keyring carry over.
ShellState ShellState::copyWith(Changes changes) const
{
    ShellState copy = *this;
    if (changes.enrolment)
        copy.enrolment_ = std::move(*changes.enrolment);
    if (changes.tokens)
        copy.tokens_ = std::move(*changes.tokens);
    if (changes.moving)
        copy.moving_ = std::move(changes.moving);
    return copy;
}

// The vault is taken by reference and must live until the task ends, while the keyring pointer is
// held by the coroutine. Nothing stored gives no state; stored text that does not form a state
// throws.
QCoro::Task<std::optional<ShellState>> ShellState::load(HeadVault &vault, std::shared_ptr<DeviceKeyring> keys)
{
    auto reading = vault.read(vaultKey);
    const std::optional<QString> text = co_await std::move(reading);
    if (!text)
        co_return std::nullopt;
    co_return fromJson(json::parse(text->toUtf8()), std::move(keys));
}

// An error while building the text is thrown by this call itself, before there is a task to await.
QCoro::Task<void> ShellState::save(HeadVault &vault) const
{
    // Not a coroutine: the text is made now, so the state may go before the write ends.
    return vault.write(vaultKey, QString::fromStdString(toJson().dump()));
}

nlohmann::ordered_json ShellState::toJson() const
{
    nlohmann::ordered_json json;
    json["keyRef"] = keyRef_.toJson();
    json["enrolment"] = enrolment_.toJson();
    json["tokens"] = TokenWallet::encode(tokens_);
    // Written in UTC, so 14:30 at +02:00 is stored as 12:30:00.000Z and readMoving gets the same
    // instant back in whatever zone the device then is.
    if (moving_)
        json["moving"] = moving_->toUTC().toString(Qt::ISODateWithMs).toStdString();
    return json;
}

ShellState ShellState::fromJson(const nlohmann::json &json, std::shared_ptr<DeviceKeyring> keys)
{
    json::requireObject(json, "shell state");
    DeviceKeyRef keyRef = readKeyRef(json);
    DeviceEnrolment enrolment = DeviceEnrolment::fromJson(json::requireObjectField(json, "enrolment"));
    // A missing "tokens" is passed to decode as null.
    QList<RelayToken> tokens = TokenWallet::decode(json.value("tokens", nlohmann::json()));
    return ShellState(std::move(keyRef), std::move(keys), std::move(enrolment), std::move(tokens),
                      readMoving(json));
}

QDebug operator<<(QDebug debug, const ShellState &state)
{
    const QDebugStateSaver saver(debug);
    // Gives the number of tokens, not their contents; the key reference and enrolment print
    // through their own operators, which withhold the scalar and the secret.
    debug.nospace() << "ShellState(" << state.keyRef() << ", " << state.enrolment() << ", "
                    << state.tokens().size() << " relay tokens";
    if (state.moving())
        debug << ", moving at " << state.moving()->toUTC().toString(Qt::ISODateWithMs);
    debug << ')';
    return debug;
}

} // namespace kuvra
