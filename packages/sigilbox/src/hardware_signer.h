#pragma once

#include "sigilbox.h"

#include "sync/signing.h"

#include <functional>

namespace kuvra {

// An approval key on the key plug-in: every signature shows the prompt text that reasonFor
// gives for the bytes (none without reasonFor) and waits for the user to confirm presence. A dismissed or failed prompt
// fails the signature with DeviceKeyCancelled.
class HardwareSigner final : public DeviceSigner {
public:
    using ReasonFor = std::function<QString(const QByteArray &)>;

    HardwareSigner(QString deviceId, QString alias, QByteArray publicKey, ReasonFor reasonFor, Sigilbox keys);

    QString deviceId() const override { return deviceId_; }
    QByteArray publicKey() const override { return publicKey_; }
    const QString &alias() const { return alias_; }
    QCoro::Task<QByteArray> sign(QByteArray message) override;

private:
    QString deviceId_;
    QString alias_;
    QByteArray publicKey_;
    ReasonFor reasonFor_;
    Sigilbox keys_;
};

} // namespace kuvra
