#pragma once

#include "certificate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kuvra {

// The enrolment code a Head issues (shown as a QR code, sent in a join link or delivered by a
// short-code join): whom to trust, which Head to expect, where to find it, and the one-time
// token that only the Head and the holder of the code know.
class EnrolmentQr {
public:
    static constexpr int defaultSessionPort = 7474;

    // ArgumentError "A token is 32 bytes" for a token of another length.
    EnrolmentQr(QString company, QByteArray root, QString head, QStringList addrs, QByteArray token,
                DeviceRole role = DeviceRole::staff, int sessionPort = defaultSessionPort);

    // FormatError from the JSON or base64 decoder as they are, "Not an enrolment code" for
    // anything else that does not fit.
    static EnrolmentQr parse(const QString &text);
    // Canonical JSON; "sp" only when it is not the default.
    QString toString() const;

    const QString &company() const { return company_; }
    const QByteArray &root() const { return root_; }
    // Lower-case hex SHA-256 of the Head's 65-byte public key.
    const QString &head() const { return head_; }
    // "host:port" texts where the Head listens for enrolment.
    const QStringList &addrs() const { return addrs_; }
    const QByteArray &token() const { return token_; }
    DeviceRole role() const { return role_; }
    // The Head's session port.
    int sessionPort() const { return sessionPort_; }
    TrustAnchor anchor() const { return {company_, root_}; }

    bool operator==(const EnrolmentQr &) const = default;

private:
    QString company_;
    QByteArray root_;
    QString head_;
    QStringList addrs_;
    QByteArray token_;
    DeviceRole role_;
    int sessionPort_;
};

} // namespace kuvra
