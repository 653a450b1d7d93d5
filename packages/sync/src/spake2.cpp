/*
 * Runs side A of a SPAKE2 exchange over P-256. start() draws a secret scalar and blinds its public
 * point with w; message() is the share to send, and finish() takes the peer's share and derives
 * the keys. Both sides then prove they reached the same keys by exchanging MACs over the
 * transcript.
 */
#include "spake2.h"

#include "crypto_util.h"
#include "p256.h"

#include <QtEndian>

namespace kuvra {
namespace {

using Botan::BigInt;
using Botan::PointGFp;

PointGFp decompress(const char *hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return p256::group().OS2ECP(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

// The fixed points of RFC 9382 for P-256; nobody knows their discrete logarithms.
const PointGFp &pointM()
{
    static const PointGFp m = decompress("02886e2f97ace46e55ba9dd7242579f2993b64e16ef3dcab95afd497333d8fa12f");
    return m;
}

const PointGFp &pointN()
{
    static const PointGFp n = decompress("03d8bbd6c639c62937b04d997f38c3770719c629d7014d49a24b4f98baa1292b49");
    return n;
}

// The length prefix keeps the boundaries between parts distinct: without it "ab", "c" and "a",
// "bc" would give the same transcript.
void appendWithLength(QByteArray &transcript, const QByteArray &part)
{
    char length[8];
    qToLittleEndian<quint64>(quint64(part.size()), length);
    transcript.append(length, 8);
    transcript.append(part);
}

} // namespace

struct Spake2::State {
    QByteArray idA, idB;
    BigInt w, x;
    QByteArray share;
    bool finished = false;
};

Spake2::Spake2(std::unique_ptr<State> state) : state_(std::move(state)) {}
Spake2::Spake2(Spake2 &&) noexcept = default;
Spake2 &Spake2::operator=(Spake2 &&) noexcept = default;
Spake2::~Spake2() = default;

Spake2 Spake2::start(QByteArray idA, QByteArray idB, const QByteArray &w, RandomSource &random)
{
    const BigInt &n = p256::group().get_order();
    auto state = std::make_unique<State>();
    state->w = p256::toBigInt(w);
    if (w.size() != 32 || state->w >= n)
        throw ArgumentError("w must be below the group order", "w");
    // Draws outside 1 to n - 1 are thrown away rather than reduced modulo n, which would favour
    // some scalars.
    do {
        state->x = p256::toBigInt(random.bytes(32));
    } while (state->x.is_zero() || state->x >= n);
    state->idA = std::move(idA);
    state->idB = std::move(idB);
    // The share is w*M + x*G.
    const PointGFp share = pointM() * state->w + p256::group().get_base_point() * state->x;
    state->share = p256::encodePoint(share);
    return Spake2(std::move(state));
}

const QByteArray &Spake2::message() const
{
    return state_->share;
}

bool Spake2::finished() const
{
    return state_->finished;
}

Spake2Keys Spake2::finish(const QByteArray &peerShare)
{
    if (state_->finished)
        throw StateError("A SPAKE2 side finishes once");
    // Set before the share is looked at, so a bad share uses this side up as well; another try
    // needs a new start().
    state_->finished = true;
    if (!isValidP256Point(peerShare))
        throw Spake2Failed("Not a P-256 point");
    PointGFp peer;
    try {
        peer = p256::group().OS2ECP(reinterpret_cast<const uint8_t *>(peerShare.constData()),
                                    size_t(peerShare.size()));
    } catch (const std::exception &) {
        throw Spake2Failed("Not a P-256 point");
    }
    // A peer with the same w sent w*N + y*G. Taking w*N off leaves y*G, and multiplying by x gives
    // xy*G, the point the peer reaches from our share.
    const PointGFp unblinded = peer - pointN() * state_->w;
    // The point at infinity would make the shared point the same whatever x is.
    if (unblinded.is_zero())
        throw Spake2Failed("No shared key");
    const PointGFp shared = unblinded * state_->x;
    if (shared.is_zero())
        throw Spake2Failed("No shared key");

    Spake2Keys keys;
    keys.isA = true;
    // Both sides must append the same parts in this order, A's before B's; a single differing byte
    // changes every key.
    appendWithLength(keys.transcript, state_->idA);
    appendWithLength(keys.transcript, state_->idB);
    appendWithLength(keys.transcript, state_->share);
    appendWithLength(keys.transcript, peerShare);
    appendWithLength(keys.transcript, p256::encodePoint(shared));
    appendWithLength(keys.transcript, p256::fromBigInt(state_->w));
    const QByteArray hash = hashOf({keys.transcript});
    keys.sessionKey = hash.left(16);
    // The first half of the hash is the session key; only the rest feeds the confirmation keys, 32
    // bytes split into 16 for each side.
    const QByteArray confirmation = hkdfExpand(hkdfExtract({}, hash.mid(16)), "ConfirmationKeys", 32);
    keys.kcA = confirmation.left(16);
    keys.kcB = confirmation.mid(16);
    return keys;
}

QByteArray Spake2Keys::confirmationA() const
{
    return hmacSha256(kcA, transcript);
}

QByteArray Spake2Keys::confirmationB() const
{
    return hmacSha256(kcB, transcript);
}

// Expects the other side's MAC, so sending back our own does not pass. The comparison takes
// constant time so that its duration doesn't tell how many bytes matched.
bool Spake2Keys::confirms(const QByteArray &mac) const
{
    return equalInConstantTime(mac, isA ? confirmationB() : confirmationA());
}

} // namespace kuvra
