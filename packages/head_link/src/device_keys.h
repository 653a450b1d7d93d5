#pragma once

#include "device_key_ref.h"

#include "sync/signing.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kuvra {

// A new device key: how to reopen it, and its signer.
struct DeviceKeyPair {
    DeviceKeyRef ref;
    std::shared_ptr<DeviceSigner> signer;
};

// Where device keys are made and reopened.
class DeviceKeyring {
public:
    virtual ~DeviceKeyring() = default;

    virtual QCoro::Task<DeviceKeyPair> create(QString deviceId) = 0;
    // publicKey is the 65-byte key of the device's certificate.
    virtual std::shared_ptr<DeviceSigner> open(const QString &deviceId, const DeviceKeyRef &ref,
                                               const QByteArray &publicKey) = 0;
};

// Where approval keys are made, removed and used; every signature asks for the user's presence
// with the prompt text that reasonFor gives for the bytes being signed.
class ApprovalKeyStore {
public:
    using ReasonFor = std::function<QString(const QByteArray &)>;

    virtual ~ApprovalKeyStore() = default;

    // The new key's 65-byte public key, or none when this device can hold no approval key.
    virtual QCoro::Task<std::optional<QByteArray>> create(QString deviceId) = 0;
    virtual QCoro::Task<void> remove(QString deviceId) = 0;
    virtual std::shared_ptr<DeviceSigner> signer(const QString &deviceId, const QByteArray &publicKey,
                                                 ReasonFor reasonFor) = 0;
};

} // namespace kuvra
