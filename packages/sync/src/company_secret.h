#pragma once

#include "secret_bytes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace kuvra {

// The company's shared 32-byte secret and its generation (0 first, larger is newer). Every
// device derives the session pre-shared key and the relay meeting point from it without any
// further exchange; the generation takes no part in a derivation.
class CompanySecret {
public:
    // ArgumentError "A company secret is 32 bytes", or one naming "generation" when negative.
    CompanySecret(const QByteArray &secret, std::int64_t generation);

    // A copy of the 32 bytes, for storing; the secret itself is kept in memory wiped on release.
    QByteArray secret() const { return toByteArray(secret_); }
    std::int64_t generation() const { return generation_; }

    QByteArray sessionPsk() const;
    QByteArray rendezvousKey() const;
    // The first 8 bytes of HMAC(sessionPsk, "kuvra-sync-v1 psk id" ‖ nonce).
    QByteArray pskId(const QByteArray &nonce) const;
    // 64 lower-case hex characters naming the relay dial point of time's UTC day, optionally
    // narrowed by extra (a branch head's identifier). Changes exactly at 00:00 UTC.
    QString meetingPoint(const QDateTime &time, const std::optional<QString> &extra = {}) const;

    bool operator==(const CompanySecret &) const = default;

private:
    SecretBytes secret_;
    std::int64_t generation_;
};

} // namespace kuvra
