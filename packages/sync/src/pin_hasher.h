#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kuvra {

class RandomSource;

// Cashier PINs as Argon2id hashes in the standard PHC string form. A stored string carries its
// own costs, which verify() accepts only within fixed bounds.
class PinHasher {
public:
    constexpr PinHasher(int memoryKiB, int iterations) : memory(memoryKiB), iterations(iterations) {}

    // The one instance the system uses: 12 MiB, 3 passes.
    static const PinHasher standard;

    const int memory;
    const int iterations;

    QCoro::Task<QString> hash(QString pin) const;
    QCoro::Task<QString> hash(QString pin, RandomSource &random) const;
    // False for a wrong PIN and for any malformed or out-of-bounds string; never throws.
    QCoro::Task<bool> verify(QString pin, QString stored) const;
};

} // namespace kuvra
