#pragma once

#include <QByteArray>

namespace kuvra {

// Where every random byte comes from: the system generator in the app, a scripted one in tests
// so that handshakes and hashes can be replayed byte for byte.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual QByteArray bytes(qsizetype count) = 0;

    // The operating system's secure generator.
    static RandomSource &secure();
};

} // namespace kuvra
