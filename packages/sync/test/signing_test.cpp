/*
 * Checks software P-256 keys through one round trip: a generated key signs, the signature verifies
 * against its public key, and the exported scalar rebuilds the same key. It then pins two numeric
 * rules, that the second half of each signature stays in the lower half of the group order and
 * that a scalar must lie between 1 and the order minus one.
 */
#include "sync/crypto_util.h"
#include "sync/errors.h"
#include "sync/signing.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::runTask;

const QByteArray orderN =
    QByteArray::fromHex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");

TEST(P256SoftwareKey, GeneratedKeySignsVerifiably)
{
    P256SoftwareKey key = P256SoftwareKey::generate("owner-1");
    EXPECT_EQ(key.deviceId(), "owner-1");
    EXPECT_TRUE(isValidP256Point(key.publicKey()));
    const QByteArray signature = runTask(key.sign("message"));
    EXPECT_EQ(signature.size(), 64);
    EXPECT_TRUE(verifyP256(key.publicKey(), "message", signature));
    // Signing the same message twice must give identical bytes, so the signature can't depend on
    // fresh randomness.
    EXPECT_EQ(runTask(key.sign("message")), signature);

    const P256SoftwareKey again = P256SoftwareKey::fromPrivateScalar("owner-1", key.privateScalar());
    EXPECT_EQ(again.publicKey(), key.publicKey());
}

TEST(P256SoftwareKey, SignaturesAreAlwaysLowS)
{
    P256SoftwareKey key = P256SoftwareKey::generate("d");
    // The order halved and rounded down, since the order is odd.
    const QByteArray half = QByteArray::fromHex("7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a8");
    for (int i = 0; i < 32; ++i) {
        const QByteArray s = runTask(key.sign(QByteArray::number(i))).mid(32);
        EXPECT_LE(s.toHex(), half.toHex()); // same length, so text order is number order
    }
}

TEST(P256SoftwareKey, ScalarBounds)
{
    QByteArray nMinusOne = orderN;
    // The last byte is 0x51, so subtracting one gives 0x50 with no borrow.
    nMinusOne[31] = static_cast<char>(nMinusOne[31] - 1);
    EXPECT_NO_THROW(P256SoftwareKey::fromPrivateScalar("d", nMinusOne));
    // Two wrong lengths, then three 32-byte values out of range: zero, the order itself and one
    // above it.
    for (const QByteArray &bad : {QByteArray(31, '\x01'), QByteArray(33, '\x01'), QByteArray(32, '\0'), orderN,
                                  QByteArray(32, '\xff')}) {
        try {
            P256SoftwareKey::fromPrivateScalar("d", bad);
            FAIL() << bad.toHex().constData();
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.message(), "Not a P-256 private scalar");
        }
    }
}

} // namespace
} // namespace kuvra
