#pragma once

#include "approval/approval_decision.h"

#include "core/providers/provider.h"
#include "head_link/device_enrolment.h"
#include "head_link/device_keys.h"
#include "head_link/shell_link.h"

#include "sync/approval_certificate.h"
#include "sync/clock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

namespace kuvra::approvals {

// Everything the approval screens need of the Head, the link and the approval key. The person
// workspace supplies the one implementation by overriding approvalBackendProvider in the
// approval section's scope.
class ApprovalBackend {
public:
    virtual ~ApprovalBackend() = default;

    // A Head call: a read, or "approval.decide" (a decision carries its own signature).
    virtual QCoro::Task<nlohmann::json> call(
        QString method, nlohmann::json arguments = nlohmann::json::object())
        = 0;
    // A write, signed with the device key.
    virtual QCoro::Task<nlohmann::json> command(QString method, nlohmann::json arguments) = 0;
    // The Head's change notices of the topic "approval": sets that hold it, and the empty sets that
    // mean anything may have changed (as after the link connects).
    virtual TopicChanges changes() = 0;

    // Signed with this device's approval key, whose prompt shows the text given; the key id is
    // deviceId(). StateError "This phone holds no approval key" when the device cannot sign
    // approvals; the key's own refusal (a cancelled prompt) passes out unchanged.
    virtual QCoro::Task<SignedDecision> sign(ApprovalDecision decision, QString prompt) = 0;
    virtual QCoro::Task<ApprovalCertificate> certify(ApprovalCertificate certificate, QString prompt) = 0;

    // The acting person: the device certificate's person, else the approval certificate's, else
    // the device id.
    virtual QString me() const = 0;
    virtual QString deviceId() const = 0;
    virtual QString companyId() const = 0;
    // The device certificate's role is owner.
    virtual bool canConfigure() const = 0;
    virtual const DeviceEnrolment &enrolment() const = 0;
    // None on a device that has no approval key store.
    virtual ApprovalKeyStore *approvalKeys() const = 0;
};

// A key store and an approval certificate: what signing a decision or a certificate needs.
bool canSignApprovals(const ApprovalBackend &backend);

// Fails at the first read with StateError "The host must override approvalBackendProvider".
extern const Provider<ApprovalBackend> approvalBackendProvider;
// The clock of "now" in decisions; the system clock unless overridden.
extern const Provider<Clock> approvalClockProvider;

} // namespace kuvra::approvals
