#pragma once

#include "sigilbox.h"

#include "sync/signing.h"

namespace kuvra {

// A device key on the key plug-in that signs without asking anyone ("signNow").
class SilentSigner final : public DeviceSigner {
public:
    SilentSigner(QString deviceId, QString alias, QByteArray publicKey, Sigilbox keys);

    QString deviceId() const override { return deviceId_; }
    QByteArray publicKey() const override { return publicKey_; }
    const QString &alias() const { return alias_; }
    QCoro::Task<QByteArray> sign(QByteArray message) override;

private:
    QString deviceId_;
    QString alias_;
    QByteArray publicKey_;
    Sigilbox keys_;
};

} // namespace kuvra
