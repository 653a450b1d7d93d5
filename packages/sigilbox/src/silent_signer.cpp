#include "silent_signer.h"

namespace kuvra {

SilentSigner::SilentSigner(QString deviceId, QString alias, QByteArray publicKey, Sigilbox keys)
    : deviceId_(std::move(deviceId)), alias_(std::move(alias)), publicKey_(std::move(publicKey)), keys_(std::move(keys))
{
}

QCoro::Task<QByteArray> SilentSigner::sign(QByteArray message)
{
    // The call carries its own copies, so the signature arrives even when this signer is gone.
    return keys_.signNow(alias_, std::move(message));
}

} // namespace kuvra
