/*
 * Turns typed text into an eight-symbol code and derives from it what a join needs. The
 * constructor is private, so text becomes a JoinCode through parse(), and the other methods count
 * on its checks. name() and joinPoint() draw on three symbols, w() on all eight.
 */
#include "join_code.h"

#include "bytes.h"
#include "crypto_util.h"
#include "p256.h"

#include <QList>

namespace kuvra {

const QString JoinCode::alphabet = QStringLiteral("23456789ABCDEFGHJKLMNPQRSTUVWXYZ");

JoinCode JoinCode::parse(const QString &text)
{
    QString kept;
    // Goes by code point, so a character made of two UTF-16 units is reported whole in the
    // exception.
    for (const char32_t character : text.toUpper().toUcs4()) {
        const QString symbol = QString::fromUcs4(&character, 1);
        if (character == U'-' || QChar::isSpace(character))
            continue;
        if (!alphabet.contains(symbol))
            throw JoinCodeFormatException("No join code has \"" + symbol.toStdString() + "\"", symbol);
        kept += symbol;
    }
    if (kept.size() != length)
        throw JoinCodeFormatException("A join code has 8 characters");
    return JoinCode(kept);
}

QString JoinCode::toString() const
{
    // parse() takes this form back, since it skips the "-".
    return text_.left(4) + '-' + text_.mid(4);
}

QString JoinCode::name() const
{
    return text_.left(3);
}

QString JoinCode::joinPoint() const
{
    return QString::fromLatin1(bytes::toHex(hashOf({"kuvra-sync-v1 join " + name().toUtf8()})));
}

// 48 bytes reduced modulo n leave a bias below 2^-128, unlike 32 bytes would.
QByteArray JoinCode::w() const
{
    const QByteArray prk = hkdfExtract("kuvra-sync-v1 join", text_.toUtf8());
    const QByteArray wide = hkdfExpand(prk, {}, 48);
    return p256::fromBigInt(p256::toBigInt(wide) % p256::group().get_order());
}

} // namespace kuvra
