#pragma once

#include "errors.h"
#include "random_source.h"

#include <QByteArray>

#include <memory>

namespace kuvra {

// The peer's share is unusable, or the exchange produced no key.
KUVRA_DECLARE_ERROR(Spake2Failed)

// What one finished exchange gives: the transcript, the session key and the two confirmation
// keys.
struct Spake2Keys {
    QByteArray transcript; // TT
    QByteArray sessionKey; // Ke, 16 bytes
    QByteArray kcA;        // 16 bytes
    QByteArray kcB;        // 16 bytes
    bool isA = true;

    QByteArray confirmationA() const;
    QByteArray confirmationB() const;
    // Whether mac is the peer's confirmation, compared in constant time.
    bool confirms(const QByteArray &mac) const;
};

// Side A of SPAKE2 (RFC 9382) on P-256 with SHA-256, HKDF and HMAC. The device only ever plays A;
// the Head plays B.
class Spake2 {
public:
    // Draws x from random and computes the share pA = w·M + x·G. w is 32 big-endian bytes below
    // the group order; ArgumentError naming "w" otherwise.
    static Spake2 start(QByteArray idA, QByteArray idB, const QByteArray &w,
                        RandomSource &random = RandomSource::secure());

    Spake2(Spake2 &&) noexcept;
    Spake2 &operator=(Spake2 &&) noexcept;
    ~Spake2();

    // The own share, 65 bytes uncompressed.
    const QByteArray &message() const;
    bool finished() const;

    // Takes the peer's share pB. StateError "A SPAKE2 side finishes once" on a second call;
    // Spake2Failed "Not a P-256 point" or "No shared key".
    Spake2Keys finish(const QByteArray &peerShare);

    struct State;

private:
    explicit Spake2(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace kuvra
