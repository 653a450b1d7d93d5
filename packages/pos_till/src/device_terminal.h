#pragma once

#include <QString>

class QSettings;

namespace kuvra {

class RandomSource;

// This computer's identity as a till, made once and kept in the app's preferences for good:
// leaving a company keeps it, so the till enrols again under the same device id.
struct DeviceTerminal {
    // The preference that holds id, code and name as a list of three texts.
    static inline const QString preferenceKey = QStringLiteral("pos.device_terminal");

    QString id;   // "pos-" and six lower-case hex digits; also the till's device id
    QString code; // "TRM-" and a number from 100 to 999
    QString name; // the label, a space and the same number

    // The six digits are drawn first, then the number.
    static DeviceTerminal generate(RandomSource &random, const QString &label);
    // The stored identity when the preference holds exactly three texts; otherwise a new one,
    // stored before it is returned.
    static DeviceTerminal loadOrCreate(QSettings &preferences, const QString &label);
    static DeviceTerminal loadOrCreate(QSettings &preferences, const QString &label, RandomSource &random);

    bool operator==(const DeviceTerminal &) const = default;
};

// This computer's identity, from the app's preferences, made with the label of the till's
// current language when there is none yet.
DeviceTerminal tillTerminal();

} // namespace kuvra
