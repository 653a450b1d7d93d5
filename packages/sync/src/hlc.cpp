/*
 * Implements a hybrid logical clock: stamps made of milliseconds, a counter and a node, and a
 * clock that issues them in rising order even when local time stalls or goes back. Hlc checks its
 * parts on construction and converts to and from a fixed-width text. HlcClock keeps the last
 * millisecond and counter: tick advances them for a local event, receive moves them past a remote
 * stamp, and seed raises them to a stored one so that later ticks come after it.
 */
#include "hlc.h"

#include "canonical_json.h"
#include "clock.h"

#include <algorithm>
#include <cstdio>

namespace kuvra {
namespace {

constexpr int millisDigits = 15;
constexpr int counterDigits = 5;

[[noreturn]] void counterOverflow()
{
    throw HlcException("Counter overflow within one millisecond");
}

// Accepts ASCII digits only, so signs, spaces and digits of other scripts are rejected before the
// number conversion.
bool allDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The node is "one or more characters other than a line break", as a regular expression's "."
// would take it.
bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

} // namespace

Hlc::Hlc(std::int64_t millis, int counter, QString node)
    : millis_(millis), counter_(counter), node_(std::move(node))
{
    if (millis_ < 0 || millis_ > maxMillis)
        throw ArgumentError("Clock stamp milliseconds out of range", "millis", std::to_string(millis_));
    if (counter_ < 0 || counter_ > maxCounter)
        throw ArgumentError("Clock stamp counter out of range", "counter", std::to_string(counter_));
    if (node_.isEmpty())
        throw ArgumentError("A clock stamp needs a node", "node");
}

// Splits by position, so the node may itself contain dashes: "000000000001500-00002-a-b" gives
// 1500, 2 and "a-b". The node starts at index 22, and a text of 22 characters or fewer is refused
// because its node would be empty. The constructor still checks the ranges.
Hlc Hlc::parse(const QString &text)
{
    const QStringView view(text);
    const auto notAStamp = [] { return FormatError("Not an HLC timestamp"); };
    constexpr int nodeStart = millisDigits + 1 + counterDigits + 1;
    if (view.size() <= nodeStart || view[millisDigits] != u'-' || view[millisDigits + 1 + counterDigits] != u'-')
        throw notAStamp();
    const QStringView millisText = view.first(millisDigits);
    const QStringView counterText = view.mid(millisDigits + 1, counterDigits);
    const QStringView nodeText = view.mid(nodeStart);
    if (!allDigits(millisText) || !allDigits(counterText) || std::any_of(nodeText.begin(), nodeText.end(), isLineBreak))
        throw notAStamp();
    return Hlc(millisText.toLongLong(), counterText.toInt(), nodeText.toString());
}

QString Hlc::toString() const
{
    // The node is filled in last, so a "%1" inside it is not taken for a placeholder.
    return QStringLiteral("%1-%2-%3")
        .arg(millis_, millisDigits, 10, QLatin1Char('0'))
        .arg(counter_, counterDigits, 10, QLatin1Char('0'))
        .arg(node_);
}

void Hlc::appendCanonicalText(std::string &out) const
{
    // Stamps are in range, so the fixed widths hold.
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "%015lld-%05d-", static_cast<long long>(millis_), counter_);
    appendCanonicalString(out, numbers + node_.toStdString());
}

// Orders by milliseconds, then counter, then node, so stamps from different nodes never compare as
// equal.
int Hlc::compareTo(const Hlc &other) const
{
    if (millis_ != other.millis_)
        return millis_ < other.millis_ ? -1 : 1;
    if (counter_ != other.counter_)
        return counter_ < other.counter_ ? -1 : 1;
    const int byNode = QString::compare(node_, other.node_, Qt::CaseSensitive);
    return byNode < 0 ? -1 : byNode > 0 ? 1 : 0;
}

HlcClock::HlcClock(QString node) : HlcClock(std::move(node), Clock::system()) {}

// Only a pointer to the time source is kept, so it must outlive this clock.
HlcClock::HlcClock(QString node, const Clock &now) : node_(std::move(node)), now_(&now)
{
    if (node_.isEmpty())
        throw ArgumentError("A clock needs a node", "node");
}

Hlc HlcClock::tick()
{
    const std::int64_t t = now_->nowMs();
    if (lastMillis_ < t) {
        lastMillis_ = t;
        counter_ = 0;
    } else {
        // The local time stood still or went back: keep the clock's millisecond and count on.
        if (counter_ >= Hlc::maxCounter)
            counterOverflow();
        ++counter_;
    }
    return last();
}

// Rejects a stamp more than maxDriftMs ahead before touching any state, so one bad remote clock
// cannot drag this one forward; stamps from the past pass. An overflow also throws before the
// fields are assigned.
void HlcClock::receive(const Hlc &remote)
{
    const std::int64_t t = now_->nowMs();
    const std::int64_t ahead = remote.millis() - t;
    if (ahead > maxDriftMs)
        throw HlcException("Timestamp from " + remote.node().toStdString() + " is " + std::to_string(ahead)
                           + " ms ahead of this clock");

    // The counter continues from whichever side already holds the latest millisecond, and restarts
    // at 0 if only local time does. Holding 1000 with counter 4 at local time 990, a remote 1000
    // with counter 7 gives 1000 with counter 8.
    const std::int64_t m = std::max({lastMillis_, remote.millis(), t});
    int counter = 0;
    if (lastMillis_ == m && remote.millis() == m) {
        const int c = std::max(counter_, remote.counter());
        if (c >= Hlc::maxCounter)
            counterOverflow();
        counter = c + 1;
    } else if (lastMillis_ == m) {
        if (counter_ >= Hlc::maxCounter)
            counterOverflow();
        counter = counter_ + 1;
    } else if (remote.millis() == m) {
        if (remote.counter() >= Hlc::maxCounter)
            counterOverflow();
        counter = remote.counter() + 1;
    }
    lastMillis_ = m;
    counter_ = counter;
}

// Only ever moves the clock forward, without consulting local time or the drift limit.
void HlcClock::seed(const Hlc &stored)
{
    if (stored.millis() > lastMillis_ || (stored.millis() == lastMillis_ && stored.counter() > counter_)) {
        lastMillis_ = stored.millis();
        counter_ = stored.counter();
    }
}

} // namespace kuvra
