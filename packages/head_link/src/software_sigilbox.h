#pragma once

#include "device_keys.h"

namespace kuvra {

// Device keys in software: the private scalar is kept in the key reference, which the device
// state stores in the keychain vault.
class SoftwareSigilbox final : public DeviceKeyring {
public:
    QCoro::Task<DeviceKeyPair> create(QString deviceId) override;
    // Rebuilds the key from a SoftwareKeyRef's scalar; publicKey is not compared with it. Any
    // other reference fails with ArgumentError "Not a software key: " and the reference's JSON.
    std::shared_ptr<DeviceSigner> open(const QString &deviceId, const DeviceKeyRef &ref,
                                       const QByteArray &publicKey) override;

    // create without the wait.
    static DeviceKeyPair make(const QString &deviceId);
};

} // namespace kuvra
