#pragma once

#include "device_keys.h"

#include "sigilbox/sigilbox.h"

namespace kuvra {

// Device keys on the key plug-in, signing silently. A device whose plug-in cannot make a key,
// for whatever reason, gets a software key instead.
class HardwareSigilbox final : public DeviceKeyring {
public:
    explicit HardwareSigilbox(Sigilbox keys = Sigilbox::shared());

    // "device." and the device id.
    static QString aliasOf(const QString &deviceId);

    QCoro::Task<DeviceKeyPair> create(QString deviceId) override;
    // A PlatformKeyRef signs on the plug-in under its alias with publicKey (the key of the
    // device's certificate); any other reference is opened as a software key.
    std::shared_ptr<DeviceSigner> open(const QString &deviceId, const DeviceKeyRef &ref,
                                       const QByteArray &publicKey) override;

private:
    Sigilbox keys_;
};

} // namespace kuvra
