#pragma once

#include "sync/errors.h"

#include <QString>

#include <compare>
#include <cstdint>
#include <string>

namespace kuvra {

class Clock;

// A clock failure: a stamp too far ahead of local time, or too many stamps in one millisecond.
KUVRA_DECLARE_ERROR(HlcException)

// A hybrid logical clock stamp. Its text form has fixed-width numbers, so comparing texts orders
// stamps exactly as compareTo does; the store depends on that.
class Hlc {
public:
    static constexpr std::int64_t maxMillis = 999'999'999'999'999; // 15 digits
    static constexpr int maxCounter = 99'999;                       // 5 digits

    // ArgumentError when millis or counter does not fit its text width, or node is empty.
    Hlc(std::int64_t millis, int counter, QString node);

    // Exactly 15 digits, "-", 5 digits, "-", a non-empty node (which may hold "-").
    // FormatError "Not an HLC timestamp" otherwise.
    static Hlc parse(const QString &text);

    std::int64_t millis() const { return millis_; }
    int counter() const { return counter_; }
    const QString &node() const { return node_; }

    QString toString() const;
    // Appends the canonical JSON string of toString() (UTF-8), without making the QString.
    void appendCanonicalText(std::string &out) const;

    // By millis, then counter, then node by UTF-16 code units.
    int compareTo(const Hlc &other) const;
    std::strong_ordering operator<=>(const Hlc &other) const { return compareTo(other) <=> 0; }
    bool operator==(const Hlc &other) const = default;

private:
    std::int64_t millis_;
    int counter_;
    QString node_;
};

// One device's clock. Mutable; used only inside the replica's serialised operations.
class HlcClock {
public:
    static constexpr std::int64_t maxDriftMs = 300'000;

    explicit HlcClock(QString node);
    HlcClock(QString node, const Clock &now);

    const QString &node() const { return node_; }
    Hlc last() const { return Hlc(lastMillis_, counter_, node_); }

    // The stamp of the next local change.
    Hlc tick();
    // Moves past a stamp made elsewhere. On failure the clock is left as it was.
    void receive(const Hlc &remote);
    // Raises the clock to a stamp kept in the store; the stamp's node does not matter.
    void seed(const Hlc &stored);

private:
    QString node_;
    const Clock *now_;
    std::int64_t lastMillis_ = 0;
    int counter_ = 0;
};

} // namespace kuvra
