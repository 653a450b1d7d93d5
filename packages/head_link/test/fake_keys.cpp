/*
 * Makes and opens software P-256 keys for tests and notes each request in public lists that a test
 * can read afterwards. open() rebuilds the key from the scalar that create() put in the reference,
 * so the keyring itself holds no keys.
 */
#include "fake_keys.h"

#include "sync/errors.h"

namespace kuvra::testing {

QCoro::Task<DeviceKeyPair> FakeKeyring::create(QString deviceId)
{
    created.append(deviceId);
    auto key = std::make_shared<P256SoftwareKey>(P256SoftwareKey::generate(deviceId));
    co_return DeviceKeyPair{SoftwareKeyRef{key->privateScalar()}, key};
}

std::shared_ptr<DeviceSigner> FakeKeyring::open(const QString &deviceId, const DeviceKeyRef &ref,
                                                const QByteArray &publicKey)
{
    opened.append({deviceId, ref, publicKey});
    const auto *software = ref.as<SoftwareKeyRef>();
    // The request is already recorded when this throws, so a refused one shows up in the list too.
    if (!software)
        throw ArgumentError("Not a software key");
    return std::make_shared<P256SoftwareKey>(P256SoftwareKey::fromPrivateScalar(deviceId, software->scalar));
}

QCoro::Task<std::optional<QByteArray>> FixedApprovalKeys::create(QString deviceId)
{
    created.append(deviceId);
    co_return std::optional<QByteArray>(publicKey_);
}

} // namespace kuvra::testing
