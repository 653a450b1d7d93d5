/*
 * Makes P-256 keys, works out their public points and signs with them through Botan. Keys travel
 * as bare scalars: publicPointOf and signDer both rebuild the private key through privateKeyOf,
 * which checks the range first. Random generators are local to each call, and the curve is the one
 * shared object.
 */
#include "p256_key.h"

#include "key_error.h"

#include <botan/auto_rng.h>
#include <botan/ec_group.h>
#include <botan/ecdsa.h>
#include <botan/pubkey.h>
#include <botan/system_rng.h>

namespace kuvra::sigilbox {
namespace {

const Botan::EC_Group &curve()
{
    // Initialising a local static is thread-safe in C++, so worker threads may make the first call
    // together.
    static const Botan::EC_Group group("secp256r1");
    return group;
}

QByteArray toQByteArray(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

Botan::ECDSA_PrivateKey privateKeyOf(const Botan::secure_vector<std::uint8_t> &scalar)
{
    const Botan::BigInt value(scalar.data(), scalar.size());
    // The bytes are read as a big-endian number, which must lie from 1 to the group order minus 1.
    // Zero or the order itself is refused before Botan builds a key.
    if (value < 1 || value >= curve().get_order())
        throw KeyError::failed(QStringLiteral("The stored key is not a P-256 key"));
    Botan::System_RNG rng;
    return Botan::ECDSA_PrivateKey(rng, curve(), value);
}

QByteArray pointOf(const Botan::ECDSA_PrivateKey &key)
{
    // One format byte and two 32-byte coordinates make 65 bytes.
    return toQByteArray(key.public_point().encode(Botan::PointGFp::UNCOMPRESSED));
}

} // namespace

NewKey generateP256Key()
{
    Botan::System_RNG rng;
    const Botan::ECDSA_PrivateKey key(rng, curve());
    NewKey made;
    // Pads to a fixed 32 bytes. A private value that fits in 31 bytes gets a leading zero; without
    // it decodeKeyItem would refuse the stored key.
    made.scalar = Botan::BigInt::encode_1363(key.private_value(), 32);
    made.publicPoint = pointOf(key);
    return made;
}

QByteArray publicPointOf(const Botan::secure_vector<std::uint8_t> &scalar)
{
    return pointOf(privateKeyOf(scalar));
}

QByteArray signDer(const Botan::secure_vector<std::uint8_t> &scalar, const QByteArray &message)
{
    const Botan::ECDSA_PrivateKey key = privateKeyOf(scalar);
    Botan::System_RNG rng;
    // The signer hashes the message itself, so callers pass the message and not its digest.
    Botan::PK_Signer signer(key, rng, "EMSA1(SHA-256)", Botan::DER_SEQUENCE);
    return toQByteArray(signer.sign_message(reinterpret_cast<const std::uint8_t *>(message.constData()),
                                            static_cast<std::size_t>(message.size()), rng));
}

} // namespace kuvra::sigilbox
