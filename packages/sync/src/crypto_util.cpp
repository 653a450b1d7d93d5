/*
 * Wraps Botan in small functions on QByteArray: sealing and opening boxes, HMAC and HKDF, hashing,
 * and P-256 signatures. Bad input to the point check or the verifier gives false, while a bad box
 * or DER signature throws. Cipher objects and recent verifiers are kept per thread, so threads
 * share none of them and need no lock. A DER signature has to pass through derSignatureToRaw
 * before verifyP256, which takes only the 64-byte form.
 */
#include "crypto_util.h"

#include "errors.h"
#include "p256.h"

#include <botan/aead.h>
#include <botan/ecdsa.h>
#include <botan/hash.h>
#include <botan/mac.h>
#include <botan/pubkey.h>
#include <botan/system_rng.h>

#include <cstring>
#include <limits>
#include <map>
#include <memory>

namespace kuvra {
namespace {

constexpr int tagLength = 16;
// HKDF numbers its blocks with a single byte, so it ends after 255 blocks of 32 bytes, 8160 in
// all.
constexpr int maxHkdfLength = 255 * 32;

const uint8_t *data(const QByteArray &bytes) { return reinterpret_cast<const uint8_t *>(bytes.constData()); }

template<typename Vector>
QByteArray toBytes(const Vector &vector)
{
    return QByteArray(reinterpret_cast<const char *>(vector.data()), static_cast<qsizetype>(vector.size()));
}

// One cipher object per direction, made on first use and kept, as making one costs more than
// sealing a small frame. Keyed afresh on every call.
Botan::AEAD_Mode &chacha(Botan::Cipher_Dir direction, const QByteArray &key, const QByteArray &nonce,
                         const QByteArray &aad)
{
    // A cipher object holds the key and progress of the message under way, so two threads using
    // one object would mix their messages.
    thread_local const std::unique_ptr<Botan::AEAD_Mode> encryptor =
        Botan::AEAD_Mode::create_or_throw("ChaCha20Poly1305", Botan::ENCRYPTION);
    thread_local const std::unique_ptr<Botan::AEAD_Mode> decryptor =
        Botan::AEAD_Mode::create_or_throw("ChaCha20Poly1305", Botan::DECRYPTION);
    if (key.size() != 32)
        throw ArgumentError("Key must be 32 bytes", "key");
    if (nonce.size() != 12)
        throw ArgumentError("Nonce must be 12 bytes", "nonce");
    Botan::AEAD_Mode &mode = direction == Botan::ENCRYPTION ? *encryptor : *decryptor;
    mode.set_key(data(key), static_cast<size_t>(key.size()));
    // Has to come before start(), which begins the message. It is set even when empty, so that
    // data from an earlier call on the kept object cannot carry over.
    mode.set_associated_data(data(aad), static_cast<size_t>(aad.size()));
    mode.start(data(nonce), static_cast<size_t>(nonce.size()));
    return mode;
}

} // namespace

// A nonce must not repeat under the same key. Nothing here keeps track of that, so it is up to the
// caller.
QByteArray seal(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext, const QByteArray &aad)
{
    Botan::AEAD_Mode &mode = chacha(Botan::ENCRYPTION, key, nonce, aad);
    // Room for text and tag at once lets the text be encrypted in place: 100 bytes of plaintext
    // make a box of 116, with the tag at offset 100.
    QByteArray box(plaintext.size() + tagLength, Qt::Uninitialized);
    std::memcpy(box.data(), plaintext.constData(), static_cast<size_t>(plaintext.size()));
    mode.process(reinterpret_cast<uint8_t *>(box.data()), static_cast<size_t>(plaintext.size()));
    Botan::secure_vector<uint8_t> tag;
    // The text has already gone through process(), so finish() gets an empty buffer and leaves
    // just the tag in it.
    mode.finish(tag);
    std::memcpy(box.data() + plaintext.size(), tag.data(), tagLength);
    return box;
}

QByteArray open(const QByteArray &key, const QByteArray &box, const QByteArray &nonce, const QByteArray &aad)
{
    // A box of exactly 16 bytes is accepted as the sealed form of an empty plaintext.
    if (box.size() < tagLength)
        throw ArgumentError("Box shorter than its tag", "box");
    Botan::AEAD_Mode &mode = chacha(Botan::DECRYPTION, key, nonce, aad);
    const qsizetype length = box.size() - tagLength;
    QByteArray plaintext = box.left(length);
    mode.process(reinterpret_cast<uint8_t *>(plaintext.data()), static_cast<size_t>(length));
    Botan::secure_vector<uint8_t> tag(data(box) + length, data(box) + box.size());
    try {
        mode.finish(tag);
    } catch (const Botan::Invalid_Authentication_Tag &) {
        // The bytes were decrypted before the tag was checked, so they are wiped before the buffer
        // is released.
        plaintext.fill('\0');
        throw AuthenticationError("The box does not verify");
    }
    return plaintext;
}

QByteArray counterNonce(std::uint64_t counter)
{
    QByteArray nonce(12, '\0');
    // Fills from the last byte backwards, low byte first: counter 258 (0x0102) puts 0x02 at index
    // 11 and 0x01 at index 10.
    for (int i = 0; i < 8; ++i)
        nonce[11 - i] = static_cast<char>((counter >> (8 * i)) & 0xff);
    return nonce;
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)");
    mac->set_key(data(key), static_cast<size_t>(key.size()));
    mac->update(data(message), static_cast<size_t>(message.size()));
    return toBytes(mac->final());
}

QByteArray hkdfExtract(const QByteArray &salt, const QByteArray &ikm)
{
    return hmacSha256(salt.isEmpty() ? QByteArray(32, '\0') : salt, ikm);
}

QByteArray hkdfExpand(const QByteArray &prk, const QByteArray &info, int length)
{
    if (length < 0 || length > maxHkdfLength)
        throw ArgumentError("Must be from 0 to 8160", "length", std::to_string(length));
    auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)");
    mac->set_key(data(prk), static_cast<size_t>(prk.size()));
    QByteArray output;
    output.reserve(length);
    QByteArray block;
    // Each block is the HMAC of the previous block, info and the counter byte, the previous block
    // being empty on the first pass. A length of 40 takes two blocks, 64 bytes, cut back to 40; a
    // length of 0 takes none. The length check keeps i at 255 or below, so the cast loses nothing.
    // The key stays set after final().
    for (int i = 1; output.size() < length; ++i) {
        mac->update(data(block), static_cast<size_t>(block.size()));
        mac->update(data(info), static_cast<size_t>(info.size()));
        mac->update(static_cast<uint8_t>(i));
        block = toBytes(mac->final());
        output.append(block);
    }
    output.truncate(length);
    return output;
}

QByteArray hashOf(const std::vector<QByteArray> &parts)
{
    auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    // The parts run together with nothing marking their borders, so "ab", "c" and "a", "bc" hash
    // alike. A caller for whom the borders matter has to put lengths into the parts.
    for (const QByteArray &part : parts)
        hash->update(data(part), static_cast<size_t>(part.size()));
    return toBytes(hash->final());
}

bool isValidP256Point(const QByteArray &bytes)
{
    if (bytes.size() != 65 || static_cast<unsigned char>(bytes[0]) != 0x04)
        return false;
    const auto &curve = p256::group();
    const Botan::BigInt &p = curve.get_p();
    const Botan::BigInt x = p256::toBigInt(bytes.mid(1, 32));
    const Botan::BigInt y = p256::toBigInt(bytes.mid(33, 32));
    // A coordinate of p or more would be a second spelling of a smaller one, so each point has
    // just one accepted encoding.
    if (x >= p || y >= p)
        return false;
    // Tests the curve equation y² = x³ - 3x + b modulo p; the -3 is the fixed coefficient of
    // P-256.
    const Botan::BigInt right = (x * x * x - 3 * x + curve.get_b()) % p;
    const Botan::BigInt reduced = right.is_negative() ? right + p : right;
    return reduced == (y * y) % p;
}

namespace {

// A verifier for one public key. Making one decodes and checks the point and works out its
// multiples for the check, about a fifth of what a verification costs, and a run of batches
// nearly always comes from one or two devices.
class KeptVerifier {
public:
    // Expects a key that isValidP256Point has accepted, as keptVerifierFor sees to before building
    // one.
    explicit KeptVerifier(const QByteArray &publicKey)
        : key_(p256::group(), p256::group().OS2ECP(data(publicKey), static_cast<size_t>(publicKey.size()))),
          verifier_(key_, "EMSA1(SHA-256)")
    {
    }
    Botan::PK_Verifier &verifier() { return verifier_; }

private:
    // Has to stay declared before verifier_, which is built from it; members are initialized in
    // declaration order.
    Botan::ECDSA_PublicKey key_;
    Botan::PK_Verifier verifier_;
};

// This thread's verifiers for the last few keys; none for a key that is not a valid point.
Botan::PK_Verifier *keptVerifierFor(const QByteArray &publicKey)
{
    constexpr std::size_t kept = 16;
    thread_local std::map<QByteArray, std::unique_ptr<KeptVerifier>> verifiers;
    const auto found = verifiers.find(publicKey);
    if (found != verifiers.end())
        return &found->second->verifier();
    // Comes before the map is cleared, so an invalid key neither takes a slot nor pushes out the
    // kept ones.
    if (!isValidP256Point(publicKey))
        return nullptr;
    // The seventeenth distinct key empties the whole map, and earlier keys are rebuilt when they
    // next appear. A returned pointer is therefore good only until a later call on this thread,
    // and is meant for immediate use.
    if (verifiers.size() >= kept)
        verifiers.clear();
    return &verifiers.emplace(publicKey, std::make_unique<KeptVerifier>(publicKey)).first->second->verifier();
}

} // namespace

bool verifyP256(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    if (signature.size() != 64)
        return false;
    const Botan::BigInt r = p256::toBigInt(signature.left(32));
    const Botan::BigInt s = p256::toBigInt(signature.mid(32));
    const Botan::BigInt &n = p256::group().get_order();
    // ECDSA defines r and s only from 1 to n - 1.
    if (r.is_zero() || s.is_zero() || r >= n || s >= n)
        return false;
    // An exception from decoding the key or from Botan's check becomes false, so the caller has
    // one kind of refusal to handle.
    try {
        Botan::PK_Verifier *verifier = keptVerifierFor(publicKey);
        return verifier
               && verifier->verify_message(data(message), static_cast<size_t>(message.size()), data(signature),
                                           static_cast<size_t>(signature.size()));
    } catch (const std::exception &) {
        return false;
    }
}

QByteArray signP256Deterministic(const QByteArray &privateScalar, const QByteArray &message)
{
    const Botan::BigInt scalar = p256::toBigInt(privateScalar);
    const Botan::ECDSA_PrivateKey key(Botan::system_rng(), p256::group(), scalar);
    // Botan's ECDSA draws k by RFC 6979 from the scalar and the digest, so the RNG is unused here.
    Botan::PK_Signer signer(key, Botan::system_rng(), "EMSA1(SHA-256)");
    const auto raw = signer.sign_message(data(message), static_cast<size_t>(message.size()), Botan::system_rng());
    QByteArray signature = toBytes(raw);
    const Botan::BigInt s = p256::toBigInt(signature.mid(32));
    // For a given r both s and n - s verify, so the smaller one is chosen to give a single form.
    // Only the second half of the signature is replaced.
    if (s > p256::halfOrder())
        signature.replace(32, 32, p256::fromBigInt(p256::group().get_order() - s));
    return signature;
}

namespace {

[[noreturn]] void notDer(const char *why)
{
    throw FormatError(std::string("Not a DER signature: ") + why);
}

// Reads DER as the key plug-in writes a signature, refusing every liberty that BER allows: one
// encoding per value, so that nothing but the two integers decides what the bytes mean.
class DerReader {
public:
    DerReader(const QByteArray &bytes, qsizetype begin, qsizetype end) : bytes_(bytes), at_(begin), end_(end) {}

    bool atEnd() const { return at_ == end_; }
    qsizetype position() const { return at_; }

    // A one-byte tag equal to expected, then its length; the content must lie within this reader.
    qsizetype enter(unsigned char expected, const char *wrongTag)
    {
        const unsigned char tag = next("ends before a tag");
        // Five low bits all set announce a tag that continues in further bytes, which this reader
        // does not support.
        if ((tag & 0x1f) == 0x1f)
            notDer("tag in multi-byte form");
        if (tag != expected)
            notDer(wrongTag);
        const qsizetype length = readLength();
        // Compares with what is left, since at_ + length could overflow for a huge length. On
        // return at_ stands at the first content byte, and the caller has to step over the
        // content.
        if (length > end_ - at_)
            notDer("length past the end");
        return length;
    }

    // The content of a positive INTEGER of at most 32 significant bytes, without its zero byte.
    QByteArray integer()
    {
        const qsizetype length = enter(0x02, "expected an INTEGER");
        if (length == 0)
            notDer("empty integer");
        QByteArray content = bytes_.mid(at_, length);
        at_ += length;
        const auto first = static_cast<unsigned char>(content[0]);
        // The top bit is the sign, so a positive value that starts with it set needs a zero byte
        // in front: 0x80 is written as 00 80. Before a byte below 0x80 that zero is superfluous
        // and is refused further down.
        if (first & 0x80)
            notDer("negative integer");
        if (first == 0) {
            if (length == 1)
                notDer("zero integer");
            if (!(static_cast<unsigned char>(content[1]) & 0x80))
                notDer("integer padded with zero bytes");
            content.remove(0, 1);
        }
        // Measured after the sign byte is gone, so 33 content bytes pass when the first is that
        // zero.
        if (content.size() > 32)
            notDer("integer longer than 32 bytes");
        return content;
    }

private:
    unsigned char next(const char *ended)
    {
        if (at_ >= end_)
            notDer(ended);
        return static_cast<unsigned char>(bytes_[at_++]);
    }

    // Short form below 128; long form only for 128 and more, in as few bytes as the value needs.
    qsizetype readLength()
    {
        const unsigned char first = next("ends before a length");
        if (first < 0x80)
            return first;
        if (first == 0x80)
            notDer("indefinite length");
        // The low seven bits say how many length bytes follow: 81 C8 means one byte, giving 200.
        const int count = first & 0x7f;
        qsizetype length = 0;
        for (int i = 0; i < count; ++i) {
            const unsigned char byte = next("ends inside a length");
            if (i == 0 && byte == 0)
                notDer("length not in its shortest form");
            // Tested before each shift, so that moving the value up by eight bits cannot overflow
            // however many length bytes are announced.
            if (length > (std::numeric_limits<qsizetype>::max() >> 8))
                notDer("length past the end");
            length = (length << 8) | byte;
        }
        // Refuses 81 7F, for example, because 127 fits the short form.
        if (length < 0x80)
            notDer("length not in its shortest form");
        return length;
    }

    // Held by reference, so the bytes must outlive the reader.
    const QByteArray &bytes_;
    qsizetype at_;
    qsizetype end_;
};

QByteArray padded32(const QByteArray &magnitude)
{
    // DER drops leading zeros, so a 31-byte value gets one back. The magnitude must not exceed 32
    // bytes, which DerReader::integer() ensures.
    return QByteArray(32 - magnitude.size(), '\0') + magnitude;
}

} // namespace

QByteArray derSignatureToRaw(const QByteArray &der)
{
    if (der.isEmpty())
        notDer("empty input");
    DerReader outer(der, 0, der.size());
    const qsizetype length = outer.enter(0x30, "expected a SEQUENCE");
    const qsizetype start = outer.position();
    // enter() has already refused a length past the end, so a mismatch here can only mean trailing
    // bytes.
    if (start + length != der.size())
        notDer("bytes after the sequence");
    DerReader inner(der, start, start + length);
    const QByteArray r = inner.integer();
    const QByteArray s = inner.integer();
    if (!inner.atEnd())
        notDer("bytes after the integers");
    return padded32(r) + padded32(s);
}

bool equalInConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    // Gathers the differences over the whole length instead of stopping at the first, so the time
    // taken does not show where the strings part.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace kuvra
