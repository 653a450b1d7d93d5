/*
 * Makes a till's identity on the first start and reads it back on later ones. tillTerminal opens
 * the preferences and calls loadOrCreate, which returns a stored identity or has generate draw one
 * and saves it. The name keeps the label it was made with, even if the language changes later.
 */
#include "device_terminal.h"

#include "till_strings.h"

#include "sync/random_source.h"

#include <QSettings>
#include <QStringList>

namespace kuvra {
namespace {

// A uniform draw in [0, bound) from two random bytes, redrawing the few values above the
// largest multiple of bound so that no number comes up more often than another.
int below(RandomSource &random, int bound)
{
    // For bound 900 the limit is 65536 - 736 = 64800: a draw of 64799 gives 899, while 65000 is
    // drawn again.
    const int limit = 65536 - 65536 % bound;
    while (true) {
        const QByteArray two = random.bytes(2);
        const int value = (static_cast<unsigned char>(two[0]) << 8) | static_cast<unsigned char>(two[1]);
        if (value < limit)
            return value % bound;
    }
}

} // namespace

DeviceTerminal DeviceTerminal::generate(RandomSource &random, const QString &label)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    QString id = QStringLiteral("pos-");
    // 256 is a multiple of 16, so a plain remainder is already even here.
    for (int i = 0; i < 6; ++i)
        id += QLatin1Char(hexDigits[static_cast<unsigned char>(random.bytes(1)[0]) % 16]);
    const QString number = QString::number(100 + below(random, 900));
    return DeviceTerminal{id, QStringLiteral("TRM-") + number, label + QLatin1Char(' ') + number};
}

DeviceTerminal DeviceTerminal::loadOrCreate(QSettings &preferences, const QString &label)
{
    return loadOrCreate(preferences, label, RandomSource::secure());
}

DeviceTerminal DeviceTerminal::loadOrCreate(QSettings &preferences, const QString &label, RandomSource &random)
{
    const QStringList stored = preferences.value(preferenceKey).toStringList();
    if (stored.size() == 3)
        return DeviceTerminal{stored[0], stored[1], stored[2]};
    DeviceTerminal made = generate(random, label);
    preferences.setValue(preferenceKey, QStringList{made.id, made.code, made.name});
    // Writes to disk at once, so a crash soon afterwards does not cost the till its identity.
    preferences.sync();
    return made;
}

DeviceTerminal tillTerminal()
{
    QSettings preferences;
    return DeviceTerminal::loadOrCreate(preferences, tillStrings().current().tillLabel);
}

} // namespace kuvra
