#pragma once

#include <botan/secmem.h>

#include <QByteArray>

namespace kuvra::sigilbox {

// P-256 key work. Each call is self-contained and safe on any thread; the plug-in runs them on
// worker threads.
struct NewKey {
    Botan::secure_vector<std::uint8_t> scalar;
    QByteArray publicPoint;
};

NewKey generateP256Key();

// The 65-byte uncompressed point 0x04‖X‖Y of a private scalar. Throws KeyError failed for a
// scalar that is not a private key of the curve.
QByteArray publicPointOf(const Botan::secure_vector<std::uint8_t> &scalar);

// ECDSA over SHA-256 of message, as the DER SEQUENCE of r and s.
QByteArray signDer(const Botan::secure_vector<std::uint8_t> &scalar, const QByteArray &message);

} // namespace kuvra::sigilbox
