#pragma once

#include "device_key_ref.h"
#include "device_keys.h"

#include "sync/enrolment.h"
#include "sync/owner_keys_code.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class QDebug;

namespace kuvra {

class ShellState;

// The keys an owner makes before the Head exists, kept until the Head enrols them.
struct PreparedOwner {
    // The vault key under which the prepared keys are kept.
    static const QString vaultKey;

    QString device;                 // "owner-" and a version 4 UUID
    DeviceKeyRef keyRef;
    QByteArray key;                 // the device key's 65-byte public key
    std::optional<QByteArray> approve; // the approval key's public key, none when there is none

    // A new owner device id with its device key and, when approvals is given, its approval key
    // (which may come back empty). Storing the result is the caller's step.
    static QCoro::Task<PreparedOwner> make(std::shared_ptr<ApprovalKeyStore> approvals,
                                           std::shared_ptr<DeviceKeyring> keys);

    // What the owner shows the Head so that it can certify these keys.
    OwnerKeysCode code() const { return OwnerKeysCode{device, key, approve}; }

    // Enrols these keys as an owner with the Head of code (see enrolWithHead), giving the state
    // to keep; keys reopens the prepared device key.
    QCoro::Task<ShellState> enrol(QString code, std::shared_ptr<DeviceKeyring> keys, QString label,
                                  EnrolmentOptions options = {}) const;

    // Keys in their stored order; the public keys in standard base64.
    nlohmann::ordered_json toJson() const;
    // TypeError when "device", "key" or an object "keyRef" is missing; "approve" is read only
    // when it is a text.
    static PreparedOwner fromJson(const nlohmann::json &json);

    bool operator==(const PreparedOwner &) const = default;
};

// Never shows a scalar.
QDebug operator<<(QDebug debug, const PreparedOwner &owner);

} // namespace kuvra
