/*
 * Signs through Sigilbox: sign() asks reasonFor_ for the prompt text first, because the message is
 * moved away in the call after it; without reasonFor_ the reason stays nullopt.
 */
#include "hardware_signer.h"

namespace kuvra {

HardwareSigner::HardwareSigner(QString deviceId, QString alias, QByteArray publicKey, ReasonFor reasonFor,
                               Sigilbox keys)
    : deviceId_(std::move(deviceId)),
      alias_(std::move(alias)),
      publicKey_(std::move(publicKey)),
      reasonFor_(std::move(reasonFor)),
      keys_(std::move(keys))
{
}

QCoro::Task<QByteArray> HardwareSigner::sign(QByteArray message)
{
    std::optional<QString> reason;
    if (reasonFor_)
        reason = reasonFor_(message);
    return keys_.sign(alias_, std::move(message), std::move(reason));
}

} // namespace kuvra
