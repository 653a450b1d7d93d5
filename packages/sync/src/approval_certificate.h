#pragma once

#include "certificate.h"
#include "errors.h"

#include <QStringList>

namespace kuvra {

KUVRA_DECLARE_ERROR(ApprovalRejected)

// The right of a person, through the approval key on one device, to decide approvals; signed
// by the approval key of the approver who certified it, or by the company root.
struct ApprovalCertificate {
    QString company;
    QString person;
    QString device;
    QString name;
    QStringList roles;
    QByteArray key;                // the approval key, 65-byte uncompressed P-256 point
    QString issuer;                // the certifying approver's device, or "root"
    std::int64_t issued = 0;       // milliseconds since the Unix epoch
    bool certify = false;          // may certify further approvers
    std::optional<QByteArray> sig; // raw 64-byte r‖s over signingBytes()

    nlohmann::json body() const;
    // "kuvra-sync-v1 approval" immediately followed by the canonical JSON of the body.
    QByteArray signingBytes() const;
    nlohmann::json toJson() const;
    // FormatError "Approval certificate version" for a "v" other than 1; FormatError for any
    // other malformed field. A missing or null "certify" reads false.
    static ApprovalCertificate fromJson(const nlohmann::json &json);

    QCoro::Task<ApprovalCertificate> signedBy(DeviceSigner &signer) const;

    bool operator==(const ApprovalCertificate &) const = default;
};

// The approvers known to a device, one certificate per device.
class ApprovalDirectory {
public:
    explicit ApprovalDirectory(TrustAnchor anchor, CertificateDirectory::RevokedProvider revoked = {});

    // Checks one certificate against the root or a live approver that may certify, then holds it
    // in place of any earlier one for its device. ApprovalRejected otherwise; nothing is stored.
    void add(const ApprovalCertificate &certificate);
    // The held certificate while it still reaches the root through live approvers.
    std::optional<ApprovalCertificate> operator[](const QString &deviceId) const;

private:
    TrustAnchor anchor_;
    CertificateDirectory::RevokedProvider revoked_;
    QHash<QString, ApprovalCertificate> held_;
};

} // namespace kuvra
