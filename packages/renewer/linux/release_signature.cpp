/*
 * Checks a release's Ed25519 signature by decoding the base64 text and passing raw bytes to
 * Botan's sodium-style call.
 */
#include "release_signature.h"

#include "sync/bytes.h"
#include "sync/errors.h"

#include <botan/sodium.h>

namespace kuvra::renewer {

bool verifyEd25519(const QByteArray &publicKey, QByteArrayView message, const QByteArray &signature)
{
    // The call below takes bare pointers for key and signature, so a shorter array would be read
    // past its end.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    // The detached form reads the message in place: an archive is never copied to be checked.
    return Botan::Sodium::crypto_sign_ed25519_verify_detached(
               reinterpret_cast<const uint8_t *>(signature.constData()),
               reinterpret_cast<const uint8_t *>(message.data()), std::size_t(message.size()),
               reinterpret_cast<const uint8_t *>(publicKey.constData()))
        == 0;
}

bool verifyReleaseSignature(const QByteArray &releaseKey, QByteArrayView archive, const QString &edSignature)
{
    QByteArray signature;
    try {
        // 64 bytes are 88 characters of padded base64. Text that decodes to another length gets
        // through here and fails the size test in verifyEd25519().
        signature = bytes::fromBase64(edSignature.toStdString());
    } catch (const FormatError &) {
        return false;
    }
    return verifyEd25519(releaseKey, archive, signature);
}

} // namespace kuvra::renewer
