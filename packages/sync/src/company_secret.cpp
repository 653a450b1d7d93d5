/*
 * Derives the session key, its nonce-bound identifier and the daily meeting point from one 32-byte
 * secret. The session and rendezvous keys are HKDF outputs under different labels; the identifier
 * and the meeting point are HMACs under those two keys. Nothing derived is cached, so each call
 * computes it again.
 */
#include "company_secret.h"

#include "crypto_util.h"
#include "errors.h"

#include <cstdlib>

namespace kuvra {
namespace {

QByteArray derive(const SecretBytes &secret, const char *label)
{
    return hkdfExpand(hkdfExtract(QByteArray(), borrow(secret)), QByteArray(label), 32);
}

QString padded(std::int64_t number, int width)
{
    // The sign goes on after the padding, so -5 at width 4 gives "-0005" and not "00-5".
    const QString digits = QString::number(std::llabs(number)).rightJustified(width, u'0');
    return number < 0 ? u'-' + digits : digits;
}

} // namespace

CompanySecret::CompanySecret(const QByteArray &secret, std::int64_t generation)
    // A deep copy: the caller's buffer may be raw data it wipes or reuses.
    : secret_(secretBytes(secret)), generation_(generation)
{
    if (secret.size() != 32)
        throw ArgumentError("A company secret is 32 bytes", "secret", std::to_string(secret.size()));
    if (generation < 0)
        throw ArgumentError("Must not be negative", "generation", std::to_string(generation));
}

QByteArray CompanySecret::sessionPsk() const { return derive(secret_, "kuvra-sync-v1 session psk"); }

QByteArray CompanySecret::rendezvousKey() const
{
    return derive(secret_, "kuvra-sync-v1 relay rendezvous");
}

QByteArray CompanySecret::pskId(const QByteArray &nonce) const
{
    return hmacSha256(sessionPsk(), QByteArray("kuvra-sync-v1 psk id") + nonce).left(8);
}

QString CompanySecret::meetingPoint(const QDateTime &time, const std::optional<QString> &extra) const
{
    if (!time.isValid())
        throw ArgumentError("Not a valid time", "time");
    // Devices in different time zones must hash the same day, so 00:30 at UTC+2 counts as the day
    // before.
    const QDate day = time.toUTC().date();
    QString text = padded(day.year(), 4) + u'-' + padded(day.month(), 2) + u'-' + padded(day.day(), 2);
    if (extra)
        text += u':' + *extra;
    return QString::fromLatin1(hmacSha256(rendezvousKey(), text.toUtf8()).toHex());
}

} // namespace kuvra
