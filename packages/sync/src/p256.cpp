/*
 * Keeps one shared P-256 curve and turns Botan integers and points into byte arrays of fixed size.
 */
#include "p256.h"

namespace kuvra::p256 {

const Botan::EC_Group &group()
{
    static const Botan::EC_Group curve("secp256r1");
    return curve;
}

const Botan::BigInt &halfOrder()
{
    // The order is odd, so the shift gives (order - 1) / 2.
    static const Botan::BigInt half = group().get_order() >> 1;
    return half;
}

Botan::BigInt toBigInt(const QByteArray &bytes)
{
    return Botan::BigInt(reinterpret_cast<const uint8_t *>(bytes.constData()),
                         static_cast<size_t>(bytes.size()));
}

QByteArray fromBigInt(const Botan::BigInt &value)
{
    Botan::BigInt low = value.is_negative() ? -value : value;
    // encode_1363 throws for a value wider than 32 bytes, so the higher bits go first. The value 1
    // comes out as 31 zero bytes and then 0x01.
    low.mask_bits(256);
    const auto encoded = Botan::BigInt::encode_1363(low, 32);
    return QByteArray(reinterpret_cast<const char *>(encoded.data()), 32);
}

QByteArray encodePoint(const Botan::PointGFp &point)
{
    const auto encoded = point.encode(Botan::PointGFp::UNCOMPRESSED);
    return QByteArray(reinterpret_cast<const char *>(encoded.data()), static_cast<qsizetype>(encoded.size()));
}

} // namespace kuvra::p256
