/*
 * Computes side B of a SPAKE2 exchange: start() turns the two scalars into a share, and finish()
 * turns the peer's share into the transcript, the keys and both confirmation MACs. finish() reads
 * the share that start() stored, so start() must come first.
 */
#include "head/spake2_side_b.h"

#include "sync/crypto_util.h"

#include <botan/bigint.h>
#include <botan/ec_group.h>
#include <botan/point_gfp.h>

#include <stdexcept>

namespace kuvra::testing {
namespace {

const Botan::EC_Group &curve()
{
    static const Botan::EC_Group group("secp256r1");
    return group;
}

Botan::PointGFp point(const QByteArray &bytes)
{
    return curve().OS2ECP(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

Botan::BigInt integer(const QByteArray &bytes)
{
    return Botan::BigInt(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

QByteArray encoded(const Botan::PointGFp &p)
{
    const auto out = p.encode(Botan::PointGFp::UNCOMPRESSED);
    return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
}

const Botan::PointGFp &m()
{
    static const auto value = point(QByteArray::fromHex("02886e2f97ace46e55ba9dd7242579f2993b64e16ef3dcab95afd497333d8fa12f"));
    return value;
}

const Botan::PointGFp &n()
{
    static const auto value = point(QByteArray::fromHex("03d8bbd6c639c62937b04d997f38c3770719c629d7014d49a24b4f98baa1292b49"));
    return value;
}

// The length goes first as eight little-endian bytes, so a 65-byte point is preceded by 41 00 00
// 00 00 00 00 00. Without it, different splits of the same bytes would give one transcript.
QByteArray lengthPrefixed(const QByteArray &part)
{
    QByteArray out(8, '\0');
    quint64 length = quint64(part.size());
    for (int i = 0; i < 8; ++i, length >>= 8)
        out[i] = char(length & 0xff);
    return out + part;
}

} // namespace

Spake2SideB Spake2SideB::start(QByteArray idA, QByteArray idB, QByteArray w, QByteArray y)
{
    Spake2SideB side{std::move(idA), std::move(idB), std::move(w), std::move(y), {}};
    side.share = encoded(curve().get_base_point() * integer(side.y) + n() * integer(side.w));
    return side;
}

Spake2SideB::Keys Spake2SideB::finish(const QByteArray &pA) const
{
    Botan::PointGFp peer;
    try {
        peer = point(pA);
    } catch (const std::exception &) {
        throw std::runtime_error("pA is not a point");
    }
    // Removing w·M leaves A's bare x·G, so both sides reach xy·G only if they used the same w.
    const Botan::PointGFp k = (peer - m() * integer(w)) * integer(y);
    if (k.is_zero())
        throw std::runtime_error("K is the identity");
    Keys keys;
    keys.transcript = lengthPrefixed(idA) + lengthPrefixed(idB) + lengthPrefixed(pA)
                      + lengthPrefixed(share) + lengthPrefixed(encoded(k)) + lengthPrefixed(w);
    const QByteArray hash = hashOf({keys.transcript});
    // ke is kept out of the confirmation step; only ka feeds kcA and kcB.
    keys.ke = hash.left(16);
    keys.ka = hash.mid(16);
    const QByteArray kc = hkdfExpand(hkdfExtract(QByteArray(32, '\0'), keys.ka), "ConfirmationKeys", 32);
    keys.kcA = kc.left(16);
    keys.kcB = kc.mid(16);
    // Both MACs cover the same transcript, so the separate keys are what keep one side's MAC from
    // passing as the other's.
    keys.macA = hmacSha256(keys.kcA, keys.transcript);
    keys.macB = hmacSha256(keys.kcB, keys.transcript);
    return keys;
}

} // namespace kuvra::testing
