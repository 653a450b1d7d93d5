/*
 * Checks the cryptographic helpers against published vectors and at their limits: sealing and
 * opening, counter nonces, HKDF, hashing, P-256 signatures and the conversion of DER signatures to
 * raw ones. A raw signature is r followed by s, 32 bytes each. Signing yields the low s, while
 * verifying and converting leave a high s as it is. Failures are told apart by kind: bad
 * arguments, failed authentication and malformed DER each throw their own error type, whereas
 * verifyP256 and isValidP256Point answer false.
 */
#include "sync/crypto_util.h"
#include "sync/errors.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// The order n of the P-256 group. Valid r and s run from 1 to n - 1, so n is the smallest value
// that is too large.
const QByteArray orderN = hex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");

TEST(Aead, MatchesRfc8439Section282)
{
    const QByteArray key = hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const QByteArray nonce = hex("070000004041424344454647");
    const QByteArray aad = hex("50515253c0c1c2c3c4c5c6c7");
    const QByteArray plaintext = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip "
                                 "for the future, sunscreen would be it.";
    // The box is the ciphertext followed by its tag: 114 bytes, as long as the plaintext, then the
    // 16 bytes of the last literal.
    const QByteArray expected = hex(
        "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
        "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
        "3ff4def08e4b7a9de576d26586cec64b6116"
        "1ae10b594f09e26a7e902ecbd0600691");
    // The nonce is the second argument of seal but the third of open. Both are plain QByteArrays,
    // so swapping them with a neighbour still compiles.
    EXPECT_EQ(seal(key, nonce, plaintext, aad).toHex(), expected.toHex());
    EXPECT_EQ(open(key, expected, nonce, aad), plaintext);
}

TEST(Aead, BoxEdgesAndAuthenticationFailures)
{
    const QByteArray key(32, '\x01');
    const QByteArray nonce = counterNonce(5);
    const QByteArray empty = seal(key, nonce, {});
    // Nothing to encrypt leaves just the 16-byte tag, which still has to verify on opening.
    EXPECT_EQ(empty.size(), 16);
    EXPECT_EQ(open(key, empty, nonce), QByteArray());

    try {
        // 15 bytes cannot hold a tag, so this is refused as a bad argument and not as a failed
        // authentication.
        open(key, QByteArray(15, 'x'), nonce);
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), "Box shorter than its tag");
    }

    const QByteArray box = seal(key, nonce, "payload", "aad");
    QByteArray damaged = box;
    // Writing through the index detaches damaged from box, so the undamaged box remains usable in
    // the checks below.
    damaged[0] = static_cast<char>(damaged[0] ^ 1);
    // Each of the four calls changes one input and keeps the others right: the additional data,
    // the nonce, the key, then the box itself.
    EXPECT_THROW(open(key, box, nonce, "other"), AuthenticationError);
    EXPECT_THROW(open(key, box, counterNonce(6), "aad"), AuthenticationError);
    EXPECT_THROW(open(QByteArray(32, '\x02'), box, nonce, "aad"), AuthenticationError);
    EXPECT_THROW(open(key, damaged, nonce, "aad"), AuthenticationError);
}

TEST(CounterNonce, BigEndianCounterAfterFourZeroBytes)
{
    EXPECT_EQ(counterNonce(0), QByteArray(12, '\0'));
    EXPECT_EQ(counterNonce(1).toHex(), "000000000000000000000001");
    // The counter fills bytes 4 to 11, lowest byte last. 2^32 sets its fifth byte from the end,
    // index 11 - 4 = 7, which shows that the counter is wider than 32 bits.
    EXPECT_EQ(counterNonce(1ULL << 32).toHex(), "000000000000000100000000");
    EXPECT_EQ(counterNonce(1ULL << 32).at(7), '\x01');
}

TEST(Hkdf, MatchesRfc5869CaseOne)
{
    // The salt comes first and the input key material second, in the order of the RFC's extract
    // step.
    const QByteArray prk = hkdfExtract(hex("000102030405060708090a0b0c"), QByteArray(22, '\x0b'));
    EXPECT_EQ(prk.toHex(), "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5");
    // 42 bytes take two SHA-256 blocks of 32, of which the second is cut to 10.
    EXPECT_EQ(hkdfExpand(prk, hex("f0f1f2f3f4f5f6f7f8f9"), 42).toHex(),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
}

TEST(Hkdf, EmptySaltAndLengthBound)
{
    // HMAC pads a short key with zero bytes up to its block size, so both salts key it alike.
    EXPECT_EQ(hkdfExtract({}, "ikm"), hkdfExtract(QByteArray(32, '\0'), "ikm"));
    // 8160 is 255 * 32. The block counter in HKDF is one byte that starts at 1, so one byte more
    // would need a block 256 that it cannot number.
    EXPECT_EQ(hkdfExpand(QByteArray(32, 'k'), "info", 8160).size(), 8160);
    try {
        hkdfExpand(QByteArray(32, 'k'), "info", 8161);
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.argument(), "length");
    }
}

TEST(HashOf, PartsAreConcatenated)
{
    // No separator or length goes between the parts, so the hash cannot show where one ended. A
    // caller that depends on the boundaries has to encode them in the parts.
    EXPECT_EQ(hashOf({"A", "B"}), hashOf({"AB"}));
    EXPECT_EQ(hashOf({"abc"}).toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// RFC 6979 A.2.5: P-256 with SHA-256.
const QByteArray rfcScalar = hex("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
// Uncompressed form: the byte 04, then 32 bytes of x and 32 of y, 65 in all. Index 64 is therefore
// the last byte of y.
const QByteArray rfcPublicKey = hex("0460fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
                                    "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299");

TEST(Signing, MatchesRfc6979WithLowS)
{
    // The RFC's s for "sample" is above n/2; ours is its low twin n - s.
    EXPECT_EQ(signP256Deterministic(rfcScalar, "sample").toHex(),
              "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716"
              "0834e36ad29a83bf2bc9385e491d6099c8fdf9d1ed67aa7ea5f51f93782857a9");
    // Here the RFC's s is already below n/2 and stays unchanged.
    EXPECT_EQ(signP256Deterministic(rfcScalar, "test").toHex(),
              "f1abb023518351cd71d881567b1ea663ed3efcf6c5132b354f28d3b0b7d38367"
              "019f4113742a2b14bd25926b49c649155f267e60d3814b4c0cc84250e46f0083");
    // The per-signature nonce is derived from key and message instead of drawn at random, so equal
    // inputs give equal bytes.
    EXPECT_EQ(signP256Deterministic(rfcScalar, "test"), signP256Deterministic(rfcScalar, "test"));
}

TEST(Signing, VerifyTable)
{
    const QByteArray good = signP256Deterministic(rfcScalar, "sample");
    // Keeps r and puts n - s in place of s. ECDSA accepts both twins for the same message, and the
    // table expects verifyP256 to do so too: the low s is a habit of the signer, not a demand on
    // others.
    const QByteArray highTwin = good.left(32)
        + hex("f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8");
    QByteArray compressedPrefix = rfcPublicKey;
    // 02 marks a compressed key of 33 bytes. The length stays 65 here, so the prefix alone is at
    // fault.
    compressedPrefix[0] = '\x02';
    QByteArray offCurve = rfcPublicKey;
    // For a given x only y and p - y lie on the curve, so flipping the lowest bit of y leaves it.
    offCurve[64] = static_cast<char>(offCurve[64] ^ 1);
    // Coordinates run from 0 to p - 1, which makes p the smallest x out of range.
    const QByteArray fieldPrime = hex("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff");

    struct Case {
        const char *name;
        QByteArray key;
        QByteArray message;
        QByteArray signature;
        bool valid;
    };
    // Each refused row departs from the good one in a single argument. Wrong lengths and an empty
    // key must also come back as false, so callers need no exception handling for malformed input.
    const Case cases[] = {
        {"good", rfcPublicKey, "sample", good, true},
        {"highSTwin", rfcPublicKey, "sample", highTwin, true},
        {"otherMessage", rfcPublicKey, "samples", good, false},
        {"rZero", rfcPublicKey, "sample", QByteArray(32, '\0') + good.mid(32), false},
        {"sZero", rfcPublicKey, "sample", good.left(32) + QByteArray(32, '\0'), false},
        {"sEqualsN", rfcPublicKey, "sample", good.left(32) + orderN, false},
        {"rEqualsN", rfcPublicKey, "sample", orderN + good.mid(32), false},
        {"short", rfcPublicKey, "sample", good.left(63), false},
        {"long", rfcPublicKey, "sample", good + '\0', false},
        {"compressedPrefix", compressedPrefix, "sample", good, false},
        {"offCurve", offCurve, "sample", good, false},
        {"xAtPrime", '\x04' + fieldPrime + rfcPublicKey.mid(33), "sample", good, false},
        {"emptyKey", QByteArray(), "sample", good, false},
        {"infinity", QByteArray(65, '\0'), "sample", good, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(verifyP256(c.key, c.message, c.signature), c.valid) << c.name;
}

TEST(Signing, PointCheck)
{
    EXPECT_TRUE(isValidP256Point(rfcPublicKey));
    // This and the next input are both 64 bytes: one lacks the last byte of y, the other the 04
    // prefix.
    EXPECT_FALSE(isValidP256Point(rfcPublicKey.left(64)));
    EXPECT_FALSE(isValidP256Point(rfcPublicKey.mid(1)));
}

TEST(DerSignature, ConvertsDerToRawWithoutFolding)
{
    // r with a leading zero byte (its top bit set), s short enough to need left padding.
    const QByteArray r = hex("efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716");
    const QByteArray s = hex("f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8");
    // 0x46 is 70: two integers of 2 header bytes and 33 content bytes each, as both values have
    // their top bit set. This s is above n/2 and has to come out unchanged.
    EXPECT_EQ(derSignatureToRaw(hex("3046022100") + r + hex("022100") + s), r + s);
    EXPECT_EQ(derSignatureToRaw(hex("3006020101020102")),
              QByteArray(31, '\0') + '\x01' + QByteArray(31, '\0') + '\x02');
    // 32 bytes each with the top bit clear: no zero byte, nothing to pad.
    const QByteArray full = QByteArray(1, '\x7f') + QByteArray(31, '\x11');
    const QByteArray low = QByteArray(1, '\x01') + QByteArray(31, '\x22');
    EXPECT_EQ(derSignatureToRaw(hex("30440220") + full + hex("0220") + low), full + low);
    // A high-bit r with its zero, and an s of one byte.
    const QByteArray high = QByteArray(1, '\x80') + QByteArray(31, '\0');
    // 0x26 is 38: 2 + 33 bytes for r and 2 + 1 for s, whose single byte 05 is padded with 31
    // zeros.
    EXPECT_EQ(derSignatureToRaw(hex("3026022100") + high + hex("020105")), high + QByteArray(31, '\0') + '\x05');
}

// Every encoding that BER would let through and DER forbids, and plain damage, with its reason.
// The fuzz target's seeds hold each of these inputs too.
TEST(DerSignature, RefusesAllButDerWithTheReason)
{
    // The byte 01 and 32 zero bytes, the number 2^256. Its top bit is clear, so no byte of the 33
    // is a mere sign byte that could be dropped.
    const std::string longInteger = "3026022101" + std::string(64, '0') + "020101";
    // The lengths need care at both ends. 81 06 spells a length below 128 in the long form, which
    // DER forbids, and 88 followed by eight ff bytes claims 2^64 - 1, where adding an offset
    // before comparing could wrap round. In the row that ends in 02 ff 02, ff announces 127 length
    // bytes and one follows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "empty input"},
        {"30", "ends before a length"},
        {"3106020101020102", "expected a SEQUENCE"},
        {"3f1006020101020102", "tag in multi-byte form"},
        {"30071f020101020102", "tag in multi-byte form"},
        {"308106020101020102", "length not in its shortest form"},
        {"30820006020101020102", "length not in its shortest form"},
        {"300702810101020102", "length not in its shortest form"},
        {"3080020101020102", "indefinite length"},
        {"30800201010201020000", "indefinite length"},
        {"30080201010000020102", "expected an INTEGER"},
        {"30080201010201020000", "bytes after the integers"},
        {"30080203000080020102", "integer padded with zero bytes"},
        {"300702020001020102", "integer padded with zero bytes"},
        {"3006020101020102ff", "bytes after the sequence"},
        {"30060201ff020101", "negative integer"},
        {"3007020101020102", "length past the end"},
        {"3006020101020201", "length past the end"},
        {"3084ffffffff020101020102", "length past the end"},
        {"3088ffffffffffffffff", "length past the end"},
        {"300602010102ff02", "ends inside a length"},
        {"30050200020101", "empty integer"},
        {"3006020100020101", "zero integer"},
        {longInteger, "integer longer than 32 bytes"},
    };
    for (const auto &[input, reason] : cases) {
        try {
            derSignatureToRaw(QByteArray::fromHex(QByteArray::fromStdString(input)));
            // ADD_FAILURE does not return, so the remaining encodings are still tried.
            ADD_FAILURE() << input << " was converted";
        } catch (const FormatError &error) {
            // The full text is compared, so rewording a reason in the converter means changing
            // this table too.
            EXPECT_EQ(error.message(), "Not a DER signature: " + reason) << input;
        }
    }
}

} // namespace
} // namespace kuvra
