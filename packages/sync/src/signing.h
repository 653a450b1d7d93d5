#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace kuvra {

// A device's signing key: its company-wide identifier, its 65-byte P-256 public key, and
// signatures (64 bytes r‖s) over SHA-256 of a message.
class DeviceSigner {
public:
    virtual ~DeviceSigner() = default;
    virtual QString deviceId() const = 0;
    virtual QByteArray publicKey() const = 0;
    virtual QCoro::Task<QByteArray> sign(QByteArray message) = 0;
};

// A device key held in memory. The scalar stays inside; privateScalar() hands it to the caller
// that stores it, and nothing else shows it.
class P256SoftwareKey final : public DeviceSigner {
public:
    static P256SoftwareKey generate(const QString &deviceId);
    // 32 bytes, non-zero and below the group order; ArgumentError "Not a P-256 private scalar".
    static P256SoftwareKey fromPrivateScalar(const QString &deviceId, const QByteArray &scalar);

    P256SoftwareKey(const P256SoftwareKey &) = default;
    P256SoftwareKey &operator=(const P256SoftwareKey &) = default;
    ~P256SoftwareKey() override;

    QString deviceId() const override { return deviceId_; }
    QByteArray publicKey() const override { return publicKey_; }
    QByteArray privateScalar() const { return scalar_; }
    QCoro::Task<QByteArray> sign(QByteArray message) override;

private:
    P256SoftwareKey(QString deviceId, QByteArray scalar);

    QString deviceId_;
    QByteArray scalar_;
    QByteArray publicKey_;
};

} // namespace kuvra
