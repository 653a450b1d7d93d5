/*
 * Makes P-256 signing keys held in memory and signs with them. Both factories end in one
 * constructor, which computes the public key from the scalar, so the two belong together.
 */
#include "signing.h"

#include "crypto_util.h"
#include "errors.h"
#include "p256.h"

#include <botan/ecdsa.h>
#include <botan/system_rng.h>

namespace kuvra {

P256SoftwareKey P256SoftwareKey::generate(const QString &deviceId)
{
    const Botan::ECDSA_PrivateKey key(Botan::system_rng(), p256::group());
    return P256SoftwareKey(deviceId, p256::fromBigInt(key.private_value()));
}

P256SoftwareKey P256SoftwareKey::fromPrivateScalar(const QString &deviceId, const QByteArray &scalar)
{
    if (scalar.size() != 32)
        throw ArgumentError("Not a P-256 private scalar", "scalar");
    const Botan::BigInt value = p256::toBigInt(scalar);
    // A valid scalar lies between 1 and the group order less one; zero would give the point at
    // infinity as public key.
    if (value.is_zero() || value >= p256::group().get_order())
        throw ArgumentError("Not a P-256 private scalar", "scalar");
    return P256SoftwareKey(deviceId, scalar);
}

P256SoftwareKey::P256SoftwareKey(QString deviceId, QByteArray scalar)
    : deviceId_(std::move(deviceId)), scalar_(std::move(scalar))
{
    const Botan::BigInt value = p256::toBigInt(scalar_);
    publicKey_ = p256::encodePoint(p256::group().get_base_point() * value);
}

P256SoftwareKey::~P256SoftwareKey()
{
    scalar_.fill('\0');
}

QCoro::Task<QByteArray> P256SoftwareKey::sign(QByteArray message)
{
    // Deterministic signing needs no random source: the same scalar and message give the same
    // signature.
    co_return signP256Deterministic(scalar_, message);
}

} // namespace kuvra
