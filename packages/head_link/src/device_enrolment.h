#pragma once

#include "sync/approval_certificate.h"
#include "sync/certificate.h"
#include "sync/company_secret.h"

#include <nlohmann/json.hpp>

#include <QStringList>
#include <QUrl>

#include <optional>

class QDebug;

namespace kuvra {

// What joining a company gave this device: its certificate chain (its own certificate first,
// then the issuers), the company's trust anchor and secret, where the Head may be found, and
// the optional approval certificate and display names. Immutable; the with* copies replace one
// field each.
class DeviceEnrolment {
public:
    // ArgumentError when the chain is empty: a device always holds its own certificate.
    DeviceEnrolment(CertificateChain chain, TrustAnchor anchor, CompanySecret secret,
                    QStringList hosts, std::optional<QUrl> relay = {},
                    std::optional<ApprovalCertificate> approval = {},
                    std::optional<QString> companyName = {}, std::optional<QString> branchName = {});

    const CertificateChain &chain() const { return chain_; }
    const TrustAnchor &anchor() const { return anchor_; }
    const CompanySecret &secret() const { return secret_; }
    // Host names or addresses, each optionally with ":" and a port ("[v6]:port" for IPv6).
    const QStringList &hosts() const { return hosts_; }
    const std::optional<QUrl> &relay() const { return relay_; }
    const std::optional<ApprovalCertificate> &approval() const { return approval_; }
    const std::optional<QString> &companyName() const { return companyName_; }
    const std::optional<QString> &branchName() const { return branchName_; }

    const DeviceCertificate &certificate() const { return chain_.first(); }
    std::optional<QString> branchId() const { return certificate().branch; }
    // A new directory over the anchor holding this chain; CertificateRejected when the chain
    // does not verify.
    CertificateDirectory directory(CertificateDirectory::RevokedProvider revoked = {}) const;

    DeviceEnrolment withSecret(CompanySecret secret) const;
    DeviceEnrolment withApproval(ApprovalCertificate approval) const;
    DeviceEnrolment withRelay(std::optional<QUrl> relay) const;
    DeviceEnrolment withHosts(QStringList hosts) const;

    // Keys in their stored order; "secretGen" only above 0, the optional keys only when set.
    nlohmann::ordered_json toJson() const;
    // TypeError for a missing or mistyped required field, FormatError for bad base64, a bad
    // certificate or relay address. A "relay" that is not a text, or an "approval" that is not
    // an object, reads as none.
    static DeviceEnrolment fromJson(const nlohmann::json &json);

    bool operator==(const DeviceEnrolment &) const = default;

private:
    CertificateChain chain_;
    TrustAnchor anchor_;
    CompanySecret secret_;
    QStringList hosts_;
    std::optional<QUrl> relay_;
    std::optional<ApprovalCertificate> approval_;
    std::optional<QString> companyName_;
    std::optional<QString> branchName_;
};

// Names the device, company and hosts; never the secret.
QDebug operator<<(QDebug debug, const DeviceEnrolment &enrolment);

} // namespace kuvra
