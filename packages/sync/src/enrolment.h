#pragma once

#include "approval_certificate.h"
#include "certificate.h"
#include "clock.h"
#include "company_secret.h"
#include "enrolment_qr.h"
#include "frame_channel.h"
#include "random_source.h"
#include "relay_token.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace kuvra {

class DeviceSigner;

struct EnrolmentNames {
    QString company;
    std::optional<QString> branch;
    bool operator==(const EnrolmentNames &) const = default;
};

// What the Head gives a device that enrols.
struct Enrolment {
    CertificateChain chain; // the device's own certificate first
    TrustAnchor anchor;
    CompanySecret secret;
    std::optional<QUrl> relay; // only ever a wss URL
    std::optional<ApprovalCertificate> approval;
    std::optional<EnrolmentNames> names;
    QList<RelayToken> tokens;
};

struct EnrolmentOptions {
    Clock *clock = &Clock::system();
    RandomSource *random = &RandomSource::secure();
};

// How long the device waits for each of the Head's messages; a Head issuing a head-role
// certificate first waits up to 15 minutes for the owner to approve.
inline constexpr std::chrono::seconds enrolmentMessageLimit{30};
inline constexpr std::chrono::seconds headEnrolmentIssueLimit{930};

// Runs the device's side of enrolment over channel (a TCP connection to the Head, or the relay
// channel carried on after a short-code join): the Head proves it is the Head the code names,
// the device presents its key, label and optional approval key under its signature, and the
// Head issues the device's chain, the company secret, the relay and relay tokens. Closes the
// channel when it ends; every failure is EnrolmentRejected.
QCoro::Task<Enrolment> enrolDevice(std::unique_ptr<FrameChannel> channel,
                                   std::optional<QByteArray> approvalKey,
                                   std::shared_ptr<DeviceSigner> signer, QString label,
                                   EnrolmentQr code, EnrolmentOptions options = {});

} // namespace kuvra
