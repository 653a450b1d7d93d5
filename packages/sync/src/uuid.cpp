/*
 * Builds UUID text from 16 random bytes: format() overwrites the version and variant bits and
 * hyphenates the hex, and version 7 first puts the clock's milliseconds in front. The uuidV4()
 * without arguments leaves it all to QUuid instead.
 */
#include "uuid.h"

#include "bytes.h"
#include "clock.h"
#include "random_source.h"

#include <QUuid>

namespace kuvra {
namespace {

QString format(QByteArray raw, int version)
{
    // Version 7 turns a byte 0xab into 0x7b.
    raw[6] = static_cast<char>((raw[6] & 0x0f) | (version << 4));
    raw[8] = static_cast<char>((raw[8] & 0x3f) | 0x80); // RFC 9562 variant
    const QByteArray hex = bytes::toHex(raw);
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-'
                               + hex.mid(16, 4) + '-' + hex.mid(20, 12));
}

} // namespace

QString uuidV4(RandomSource &random) { return format(random.bytes(16), 4); }

QString uuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString uuidV7(const Clock &clock, RandomSource &random)
{
    QByteArray raw = random.bytes(16);
    const auto ms = static_cast<quint64>(clock.nowMs());
    // Most significant byte first, so text order follows time: i = 0 takes bits 40 to 47, i = 5
    // the lowest eight.
    for (int i = 0; i < 6; ++i)
        raw[i] = static_cast<char>((ms >> (8 * (5 - i))) & 0xff);
    return format(raw, 7);
}

QString uuidV7() { return uuidV7(Clock::system(), RandomSource::secure()); }

} // namespace kuvra
