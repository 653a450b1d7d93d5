#pragma once

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <vector>

// The few fixed compositions of standard algorithms that the engine shares: ChaCha20-Poly1305
// with counter nonces, HKDF-SHA-256, multi-part SHA-256 and strict P-256 ECDSA.
namespace kuvra {

// Ciphertext followed by the 16-byte tag. The key is 32 bytes, the nonce 12.
QByteArray seal(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                const QByteArray &aad = {});
// Fails with ArgumentError "Box shorter than its tag" below 16 bytes, and AuthenticationError when
// the tag does not verify. Never returns partial plaintext.
QByteArray open(const QByteArray &key, const QByteArray &box, const QByteArray &nonce,
                const QByteArray &aad = {});

// Four zero bytes, then the counter as 64-bit big-endian.
QByteArray counterNonce(std::uint64_t counter);

QByteArray hkdfExtract(const QByteArray &salt, const QByteArray &ikm);
// At most 8160 bytes; more fails with ArgumentError naming "length".
QByteArray hkdfExpand(const QByteArray &prk, const QByteArray &info, int length);

QByteArray hashOf(const std::vector<QByteArray> &parts);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &message);

// 65 bytes, 0x04, both coordinates below p and on the curve. Never throws.
bool isValidP256Point(const QByteArray &bytes);
// A raw 64-byte r‖s signature over SHA-256 of message. Accepts a high s. Never throws.
bool verifyP256(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);
// RFC 6979 nonce, then s folded to the lower half of the order. 64 bytes r‖s.
QByteArray signP256Deterministic(const QByteArray &privateScalar, const QByteArray &message);
// DER SEQUENCE { INTEGER r, INTEGER s } to 64 bytes r‖s; no low-S folding. FormatError otherwise.
QByteArray derSignatureToRaw(const QByteArray &der);

// Constant-time equality of two byte strings of the same length (false for different lengths).
bool equalInConstantTime(const QByteArray &a, const QByteArray &b);

} // namespace kuvra
