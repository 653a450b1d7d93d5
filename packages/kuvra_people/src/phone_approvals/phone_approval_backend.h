#pragma once

#include "approvals/approval_backend.h"

#include "head_link/device_state.h"
#include "head_link/shell_link.h"

#include <memory>

namespace kuvra {

// The approval screens' backend on this device: the Head over the workspace's link, and the
// approval key held by the key plug-in.
class PhoneApprovalBackend final : public approvals::ApprovalBackend {
public:
    // keys: the configuration's approval key store, or null when it has none.
    PhoneApprovalBackend(ShellState phone, std::shared_ptr<ShellLink> link, std::shared_ptr<ApprovalKeyStore> keys);

    QCoro::Task<nlohmann::json> call(QString method, nlohmann::json arguments = nlohmann::json::object()) override;
    QCoro::Task<nlohmann::json> command(QString method, nlohmann::json arguments) override;
    TopicChanges changes() override;
    QCoro::Task<SignedDecision> sign(ApprovalDecision decision, QString prompt) override;
    QCoro::Task<ApprovalCertificate> certify(ApprovalCertificate certificate, QString prompt) override;
    QString me() const override;
    QString deviceId() const override;
    QString companyId() const override;
    bool canConfigure() const override;
    const DeviceEnrolment &enrolment() const override;
    ApprovalKeyStore *approvalKeys() const override;

    // True when there is a key store and the enrolment carries an approval certificate.
    bool holdsApprovalKey() const;

private:
    // The approval key's signer whose presence prompt shows reason; StateError "This phone holds
    // no approval key" when the device holds none.
    std::shared_ptr<DeviceSigner> signer(const QString &reason) const;

    ShellState phone_;
    std::shared_ptr<ShellLink> link_;
    std::shared_ptr<ApprovalKeyStore> keys_;
};

} // namespace kuvra
