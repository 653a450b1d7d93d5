#pragma once

#include <QByteArray>

namespace kuvra::testing {

// The Head's side B of SPAKE2 on P-256, written out on its own for the test Head: the device
// only plays A, and a shared mistake between the two sides must not cancel out.
struct Spake2SideB {
    QByteArray idA, idB;
    QByteArray w; // 32 bytes big-endian
    QByteArray y; // 32 bytes big-endian
    QByteArray share; // pB = y·G + w·N, uncompressed

    static Spake2SideB start(QByteArray idA, QByteArray idB, QByteArray w, QByteArray y);

    struct Keys {
        QByteArray transcript, ke, ka, kcA, kcB, macA, macB;
    };
    // K = y·(pA − w·M). Throws std::runtime_error for a share that is no point.
    Keys finish(const QByteArray &pA) const;
};

} // namespace kuvra::testing
