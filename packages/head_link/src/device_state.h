#pragma once

#include "device_enrolment.h"
#include "device_key_ref.h"
#include "device_keys.h"

#include "sync/relay_token.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

#include <memory>
#include <optional>

class QDebug;

namespace kuvra {

class HeadVault;

// What a person-mode device keeps about itself: how to reopen its key, its enrolment, its relay
// tokens and a pending move to another company. The keyring that opens the key is given when
// the state is loaded and is never stored. Immutable; copyWith makes changed copies.
class ShellState {
public:
    // The vault key under which the state is kept.
    static const QString vaultKey;

    ShellState(DeviceKeyRef keyRef, std::shared_ptr<DeviceKeyring> keys, DeviceEnrolment enrolment,
               QList<RelayToken> tokens = {}, std::optional<QDateTime> moving = {});

    const DeviceKeyRef &keyRef() const { return keyRef_; }
    const std::shared_ptr<DeviceKeyring> &keys() const { return keys_; }
    const DeviceEnrolment &enrolment() const { return enrolment_; }
    const QList<RelayToken> &tokens() const { return tokens_; }
    const std::optional<QDateTime> &moving() const { return moving_; }

    QString deviceId() const { return enrolment_.certificate().device; }
    // The device's signer, opened by the keyring with the key of the device's own certificate;
    // fails as the keyring fails.
    std::shared_ptr<DeviceSigner> key() const;

    // The fields to replace in a copy; what is not given is kept. A pending move can be set or
    // changed but never cleared this way.
    struct Changes {
        std::optional<DeviceEnrolment> enrolment = {};
        std::optional<QList<RelayToken>> tokens = {};
        std::optional<QDateTime> moving = {};
    };
    ShellState copyWith(Changes changes) const;

    // None when nothing is stored; FormatError for text that is not JSON, and the errors of
    // fromJson for a value that cannot be read. Nothing is repaired.
    static QCoro::Task<std::optional<ShellState>> load(HeadVault &vault, std::shared_ptr<DeviceKeyring> keys);
    QCoro::Task<void> save(HeadVault &vault) const;

    nlohmann::ordered_json toJson() const;
    // Reads the key reference from "keyRef", else from the earlier "keyAlias" (a platform key),
    // else from the oldest "key" (a software scalar); FormatError "A phone without a device key"
    // when none is there.
    static ShellState fromJson(const nlohmann::json &json, std::shared_ptr<DeviceKeyring> keys);

private:
    DeviceKeyRef keyRef_;
    std::shared_ptr<DeviceKeyring> keys_;
    DeviceEnrolment enrolment_;
    QList<RelayToken> tokens_;
    std::optional<QDateTime> moving_;
};

// Never shows the company secret, a relay token or a key scalar.
QDebug operator<<(QDebug debug, const ShellState &state);

} // namespace kuvra
