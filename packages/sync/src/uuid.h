#pragma once

#include <QString>

namespace kuvra {

class Clock;
class RandomSource;

// Lower-case, hyphenated text forms.
QString uuidV4(RandomSource &random);
QString uuidV4();
// Version 7: 48 bits of Unix milliseconds, then random bits, so identifiers sort by creation time.
QString uuidV7(const Clock &clock, RandomSource &random);
QString uuidV7();

} // namespace kuvra
