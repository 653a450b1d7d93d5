#pragma once

#include "head_link/device_keys.h"

#include <QList>

namespace kuvra::testing {

// A keyring of software keys that records what it is asked to open.
class FakeKeyring final : public DeviceKeyring {
public:
    struct Opened {
        QString deviceId;
        DeviceKeyRef ref;
        QByteArray publicKey;
    };

    QCoro::Task<DeviceKeyPair> create(QString deviceId) override;
    std::shared_ptr<DeviceSigner> open(const QString &deviceId, const DeviceKeyRef &ref,
                                       const QByteArray &publicKey) override;

    QList<QString> created;
    QList<Opened> opened;
};

// Approval keys that are either always made (with a fixed public key) or never. (The
// approval backend fake has its own FakeApprovalKeys, which signs with the test company.)
class FixedApprovalKeys final : public ApprovalKeyStore {
public:
    explicit FixedApprovalKeys(std::optional<QByteArray> publicKey) : publicKey_(std::move(publicKey)) {}

    QCoro::Task<std::optional<QByteArray>> create(QString deviceId) override;
    QCoro::Task<void> remove(QString) override { co_return; }
    std::shared_ptr<DeviceSigner> signer(const QString &, const QByteArray &, ReasonFor) override
    {
        return nullptr;
    }

    QList<QString> created;

private:
    std::optional<QByteArray> publicKey_;
};

} // namespace kuvra::testing
