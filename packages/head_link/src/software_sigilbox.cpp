/*
 * Generates P-256 device keys in software and rebuilds their signers later from the private scalar
 * that make puts into the key reference.
 */
#include "software_sigilbox.h"

#include "sync/errors.h"

namespace kuvra {

DeviceKeyPair SoftwareSigilbox::make(const QString &deviceId)
{
    auto key = std::make_shared<P256SoftwareKey>(P256SoftwareKey::generate(deviceId));
    // Reference and signer come from one generated key, so opening this reference later yields a
    // signer with the same scalar.
    return DeviceKeyPair{SoftwareKeyRef{key->privateScalar()}, key};
}

QCoro::Task<DeviceKeyPair> SoftwareSigilbox::create(QString deviceId)
{
    co_return make(deviceId);
}

std::shared_ptr<DeviceSigner> SoftwareSigilbox::open(const QString &deviceId, const DeviceKeyRef &ref,
                                                     const QByteArray &)
{
    // Only references of the other kinds reach the message, and they hold no secret.
    const auto *software = ref.as<SoftwareKeyRef>();
    if (!software)
        throw ArgumentError("Not a software key: " + ref.toJson().dump(), "ref");
    return std::make_shared<P256SoftwareKey>(P256SoftwareKey::fromPrivateScalar(deviceId, software->scalar));
}

} // namespace kuvra
