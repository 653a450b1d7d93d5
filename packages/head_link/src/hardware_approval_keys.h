#pragma once

#include "device_keys.h"

#include "sigilbox/sigilbox.h"

namespace kuvra {

// Approval keys on the key plug-in: every signature asks the user to confirm presence. A device
// that cannot ask its owner, or whose plug-in cannot make the key, has no approval key.
class HardwareApprovalKeys final : public ApprovalKeyStore {
public:
    explicit HardwareApprovalKeys(Sigilbox keys = Sigilbox::shared());

    // Errors other than a key that cannot be made reach the caller.
    QCoro::Task<std::optional<QByteArray>> create(QString deviceId) override;
    // Removing a key that does not exist succeeds.
    QCoro::Task<void> remove(QString deviceId) override;
    std::shared_ptr<DeviceSigner> signer(const QString &deviceId, const QByteArray &publicKey,
                                         ReasonFor reasonFor) override;

private:
    // "approval." and the device id.
    static QString alias(const QString &deviceId);

    Sigilbox keys_;
};

} // namespace kuvra
