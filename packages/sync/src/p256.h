#pragma once

// Curve arithmetic shared by signing, key checks and the joining protocol. Internal to the engine:
// it exposes Botan types, so only .cpp files include it.
#include <botan/bigint.h>
#include <botan/ec_group.h>
#include <botan/point_gfp.h>

#include <QByteArray>

namespace kuvra::p256 {

const Botan::EC_Group &group();
const Botan::BigInt &halfOrder();

// Unsigned big-endian bytes to an integer.
Botan::BigInt toBigInt(const QByteArray &bytes);
// The low 32 bytes of value, big-endian.
QByteArray fromBigInt(const Botan::BigInt &value);
// The 65-byte uncompressed form.
QByteArray encodePoint(const Botan::PointGFp &point);

} // namespace kuvra::p256
