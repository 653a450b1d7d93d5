/*
 * Hashes PINs with Argon2id and checks them against stored strings. hash() draws a fresh salt,
 * derives 32 bytes and writes both, with the costs, into one string. verify() takes such a string
 * apart, repeats the derivation with the salt and costs found in it, and compares the results in
 * constant time. Nothing here waits, so the derivation runs on the calling thread.
 */
#include "pin_hasher.h"

#include "bytes.h"
#include "crypto_util.h"
#include "random_source.h"

#include <botan/argon2.h>

#include <QStringList>

#include <charconv>
#include <map>
#include <optional>

namespace kuvra {
namespace {

constexpr int hashLength = 32;
constexpr int saltLength = 16;
constexpr int argon2idType = 2;

QByteArray derive(const QString &pin, const QByteArray &salt, int memory, int iterations)
{
    const QByteArray password = pin.toUtf8();
    QByteArray out(hashLength, '\0');
    Botan::argon2(reinterpret_cast<uint8_t *>(out.data()), hashLength, password.constData(),
                  static_cast<size_t>(password.size()), reinterpret_cast<const uint8_t *>(salt.constData()),
                  static_cast<size_t>(salt.size()), nullptr, 0, nullptr, 0, argon2idType, 1,
                  static_cast<size_t>(memory), static_cast<size_t>(iterations));
    return out;
}

QByteArray unpaddedBase64(const QByteArray &bytes)
{
    // A 16-byte salt encodes to 24 characters ending in "==" and is kept as 22; a 32-byte hash
    // goes from 44 to 43.
    QByteArray text = bytes::toBase64(bytes);
    while (text.endsWith('='))
        text.chop(1);
    return text;
}

std::optional<QByteArray> paddedBase64(QString text)
{
    // 22 characters get two signs back and 43 get one.
    while (text.size() % 4 != 0)
        text.append('=');
    try {
        return bytes::fromBase64(text.toStdString());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<long long> decimal(const QString &text)
{
    const std::string digits = text.toStdString();
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character it cannot read, so "12x" leaves end short of the
    // text and is refused.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return value;
}

struct Parsed {
    int memory;
    int iterations;
    QByteArray salt;
    QByteArray hash;
};

std::optional<Parsed> parse(const QString &stored)
{
    const QStringList parts = stored.split('$');
    // The string starts with "$", so the split gives an empty first part and six parts in all.
    if (parts.size() != 6 || !parts[0].isEmpty())
        return std::nullopt;
    if (parts[1] != QLatin1String("argon2id") || parts[2] != QLatin1String("v=19"))
        return std::nullopt;

    std::map<QString, std::optional<long long>> parameters;
    for (const QString &item : parts[3].split(',')) {
        const QStringList pieces = item.split('=');
        // A repeated name keeps its last value.
        parameters[pieces.first()] = decimal(pieces.last());
    }
    const auto value = [&](const char *name) -> std::optional<long long> {
        const auto it = parameters.find(QString::fromLatin1(name));
        return it == parameters.end() ? std::nullopt : it->second;
    };
    const auto m = value("m");
    const auto t = value("t");
    const auto p = value("p");
    // An empty optional is unequal to 1, so a missing p is refused just like p=2.
    if (!m || !t || p != 1)
        return std::nullopt;
    // The costs come from the stored string, so they are bounded before any memory is taken: at
    // most 65536 KiB (64 MiB) and ten passes. The bounds also keep the casts to int below exact.
    if (*m < 8 || *m > 65536 || *t < 1 || *t > 10)
        return std::nullopt;

    const auto salt = paddedBase64(parts[4]);
    const auto hash = paddedBase64(parts[5]);
    if (!salt || !hash || salt->size() < 8 || hash->isEmpty())
        return std::nullopt;
    return Parsed{static_cast<int>(*m), static_cast<int>(*t), *salt, *hash};
}

} // namespace

const PinHasher PinHasher::standard(12288, 3);

QCoro::Task<QString> PinHasher::hash(QString pin) const
{
    co_return co_await hash(std::move(pin), RandomSource::secure());
}

QCoro::Task<QString> PinHasher::hash(QString pin, RandomSource &random) const
{
    QByteArray salt;
    // One byte is asked for per call, so a scripted source must be ready for sixteen requests of
    // one byte.
    for (int i = 0; i < saltLength; ++i)
        salt.append(random.bytes(1));
    const QByteArray derived = derive(pin, salt, memory, iterations);
    co_return QStringLiteral("$argon2id$v=19$m=%1,t=%2,p=1$%3$%4")
        .arg(memory)
        .arg(iterations)
        .arg(QString::fromLatin1(unpaddedBase64(salt)), QString::fromLatin1(unpaddedBase64(derived)));
}

QCoro::Task<bool> PinHasher::verify(QString pin, QString stored) const
{
    const auto parsed = parse(stored);
    if (!parsed)
        co_return false;
    // The costs in the string are used, not this instance's own, so hashes made with other costs
    // still verify.
    const QByteArray derived = derive(pin, parsed->salt, parsed->memory, parsed->iterations);
    co_return parsed->hash.size() == hashLength && equalInConstantTime(parsed->hash, derived);
}

} // namespace kuvra
