#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kuvra::renewer {

// Ed25519 (RFC 8032, no context): a 32-byte public key, a 64-byte signature. Anything of another
// size fails. Never throws.
bool verifyEd25519(const QByteArray &publicKey, QByteArrayView message, const QByteArray &signature);

// The whole archive against the release key, the signature given as the feed gives it: 64 bytes
// in standard, padded base64. A signature that does not decode exactly fails. Never throws.
bool verifyReleaseSignature(const QByteArray &releaseKey, QByteArrayView archive, const QString &edSignature);

} // namespace kuvra::renewer
