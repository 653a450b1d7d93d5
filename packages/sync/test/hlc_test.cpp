/*
 * Checks a timestamp made of milliseconds, a counter and a node name, then the clock that issues
 * such stamps. The text form has fixed widths so that comparing texts gives the same order as
 * comparing stamps. The clock reads its time from a manual one; tick() and receive() move its last
 * stamp forward, and seed() can only raise it. A refused call must leave that last stamp as it
 * was.
 */
#include "sync/errors.h"
#include "sync/hlc.h"

#include "support/manual_clock.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::ManualClock;

const QString nodeA = QStringLiteral("pos-a1b2c3");

TEST(Hlc, TextFormPadsBothNumbersAndRoundTrips)
{
    const Hlc stamp(1'767'225'600'000, 7, nodeA);
    EXPECT_EQ(stamp.toString(), QStringLiteral("001767225600000-00007-pos-a1b2c3"));
    EXPECT_EQ(Hlc::parse(stamp.toString()), stamp);
    EXPECT_EQ(Hlc(0, 0, QStringLiteral("n")).toString(), QStringLiteral("000000000000000-00000-n"));
    // The largest values fill their fields exactly, 15 digits and 5 digits, so no valid stamp can
    // widen the text and upset its order.
    EXPECT_EQ(Hlc(Hlc::maxMillis, Hlc::maxCounter, QStringLiteral("n")).toString(),
              QStringLiteral("999999999999999-99999-n"));
}

TEST(Hlc, NodeIsEverythingAfterTheSecondDash)
{
    // The node may contain dashes and even end in one, so parsing can't simply split the text at
    // each dash.
    const Hlc stamp = Hlc::parse(QStringLiteral("000000000000042-00003-owner-5f0c-x-"));
    EXPECT_EQ(stamp.millis(), 42);
    EXPECT_EQ(stamp.counter(), 3);
    EXPECT_EQ(stamp.node(), QStringLiteral("owner-5f0c-x-"));
}

class HlcMalformed : public ::testing::TestWithParam<const char16_t *> {};

TEST_P(HlcMalformed, IsRefused)
{
    try {
        Hlc::parse(QString::fromUtf16(GetParam()));
        FAIL() << "parsed";
    } catch (const FormatError &error) {
        EXPECT_EQ(error.message(), "Not an HLC timestamp");
    }
}

// The rows cover numbers one digit too short or too long, an empty node, missing or wrong
// separators, letters and a sign among the digits, and line breaks in the node.
INSTANTIATE_TEST_SUITE_P(
    Table, HlcMalformed,
    ::testing::Values(u"", u"00000000000042-00003-n", u"0000000000000042-00003-n", u"000000000000042-0003-n",
                      u"000000000000042-000003-n", u"000000000000042-00003-", u"000000000000042-00003",
                      u"000000000000042_00003-n", u"00000000000004a-00003-n", u"000000000000042-0000x-n",
                      u"+00000000000042-00003-n", u"000000000000042-00003-n\n", u"000000000000042-00003-a\u2028b",
                      // Digits outside ASCII are not digits here.
                      u"00000000000004\u0663-00003-n"));

TEST(Hlc, OrdersByMillisThenCounterThenNodeAsTextDoes)
{
    const std::vector<Hlc> ascending = {
        Hlc(1, 0, QStringLiteral("z")),
        Hlc(1, 1, QStringLiteral("a")),
        Hlc(1, 10, QStringLiteral("a")),
        Hlc(1, 10, QStringLiteral("b")),
        // U+FF01 is one code unit and sorts after U+1F600's surrogate pair.
        Hlc(1, 10, QString::fromUtf16(u"\U0001F600")),
        Hlc(1, 10, QString::fromUtf16(u"\uFF01")),
        Hlc(2, 0, QStringLiteral("a")),
        Hlc(100, 0, QStringLiteral("a")),
    };
    // Checking neighbours is enough, since the order of the whole list follows from them. The last
    // pair shows what padding is for: unpadded, "100" would sort before "2" as text.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        SCOPED_TRACE(i);
        const Hlc &low = ascending[i];
        const Hlc &high = ascending[i + 1];
        EXPECT_LT(low.compareTo(high), 0);
        EXPECT_GT(high.compareTo(low), 0);
        EXPECT_TRUE(high > low);
        EXPECT_LT(QString::compare(low.toString(), high.toString()), 0);
    }
    EXPECT_EQ(Hlc(5, 5, nodeA).compareTo(Hlc(5, 5, nodeA)), 0);
}

TEST(Hlc, ValuesOutsideTheTextFormAreRefused)
{
    EXPECT_THROW(Hlc(-1, 0, nodeA), ArgumentError);
    EXPECT_THROW(Hlc(Hlc::maxMillis + 1, 0, nodeA), ArgumentError);
    EXPECT_THROW(Hlc(0, Hlc::maxCounter + 1, nodeA), ArgumentError);
    EXPECT_THROW(Hlc(0, 0, QString()), ArgumentError);
}

constexpr std::int64_t t0 = 1'767'225'600'000;

TEST(HlcClock, TicksCountWhileTimeStandsStillOrGoesBack)
{
    ManualClock time(t0);
    HlcClock clock(nodeA, time);
    EXPECT_EQ(clock.tick(), Hlc(t0, 0, nodeA));
    EXPECT_EQ(clock.tick(), Hlc(t0, 1, nodeA));
    EXPECT_EQ(clock.tick(), Hlc(t0, 2, nodeA));
    // When time goes back five seconds the clock stays at t0 and only counts on, to 3. The counter
    // returns to 0 once real time passes the last stamp.
    time.set(t0 - 5000);
    EXPECT_EQ(clock.tick(), Hlc(t0, 3, nodeA));
    time.set(t0 + 1);
    EXPECT_EQ(clock.tick(), Hlc(t0 + 1, 0, nodeA));
}

TEST(HlcClock, TickAfterTheLastCounterOfAMillisecondOverflows)
{
    ManualClock time(t0);
    HlcClock clock(nodeA, time);
    // Seeding just below the limit saves ticking nearly 100,000 times to reach the last counter.
    clock.seed(Hlc(t0, Hlc::maxCounter - 1, nodeA));
    EXPECT_EQ(clock.tick(), Hlc(t0, Hlc::maxCounter, nodeA));
    try {
        clock.tick();
        FAIL() << "ticked past the counter";
    } catch (const HlcException &error) {
        EXPECT_STREQ(error.what(), "HlcException: Counter overflow within one millisecond");
    }
    EXPECT_EQ(clock.last(), Hlc(t0, Hlc::maxCounter, nodeA));
    time.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(clock.tick(), Hlc(t0 + 1, 0, nodeA));
}

TEST(HlcClock, ReceiveAcceptsUpToTheDriftLimitAndNoFurther)
{
    ManualClock time(t0);
    HlcClock clock(nodeA, time);
    clock.tick();
    const Hlc before = clock.last();
    try {
        clock.receive(Hlc(t0 + 300'001, 4, QStringLiteral("head-1")));
        FAIL() << "accepted a stamp too far ahead";
    } catch (const HlcException &error) {
        EXPECT_EQ(error.message(), "Timestamp from head-1 is 300001 ms ahead of this clock");
    }
    EXPECT_EQ(clock.last(), before);

    // Exactly 300,000 ms ahead is still accepted. The remote time wins, its counter 4 becomes 5,
    // and the stamp keeps this clock's own node.
    clock.receive(Hlc(t0 + 300'000, 4, QStringLiteral("head-1")));
    EXPECT_EQ(clock.last(), Hlc(t0 + 300'000, 5, nodeA));
}

struct Received {
    const char *name;
    std::int64_t lastMillis;
    int lastCounter;
    std::int64_t remoteMillis;
    int remoteCounter;
    std::int64_t expectedMillis;
    int expectedCounter;
};

// Rows print by name rather than as raw bytes.
void PrintTo(const Received &row, std::ostream *out) { *out << row.name; }

class HlcClockReceive : public ::testing::TestWithParam<Received> {};

// The latest of local, remote and wall time wins, and the counter follows its source. With all
// three equal it is the larger counter plus one, 4 and 9 giving 10. Local ahead gives 4 + 1,
// remote ahead gives 2 + 1, and wall time ahead of both starts again at 0.
TEST_P(HlcClockReceive, MovesPastTheStamp)
{
    const Received &c = GetParam();
    ManualClock time(t0);
    HlcClock clock(nodeA, time);
    clock.seed(Hlc(c.lastMillis, c.lastCounter, nodeA));
    clock.receive(Hlc(c.remoteMillis, c.remoteCounter, QStringLiteral("other")));
    EXPECT_EQ(clock.last(), Hlc(c.expectedMillis, c.expectedCounter, nodeA));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HlcClockReceive,
    ::testing::Values(Received{"allAtOneMillisecond", t0, 4, t0, 9, t0, 10},
                      Received{"localAheadOfRemote", t0 + 10, 4, t0 + 5, 90, t0 + 10, 5},
                      Received{"remoteAhead", t0, 4, t0 + 10, 2, t0 + 10, 3},
                      Received{"wallTimeAheadOfBoth", t0 - 10, 4, t0 - 20, 9, t0, 0}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(HlcClock, ReceiveOverflowsAtTheLastCounterAndChangesNothing)
{
    ManualClock time(t0);
    // The remote counter is the one that overflows in both pairs, first at the same millisecond as
    // the local stamp and then 7 ms ahead of it.
    for (const auto &[localCounter, remoteMillis] : {std::pair{3, t0}, std::pair{0, t0 + 7}}) {
        HlcClock clock(nodeA, time);
        clock.seed(Hlc(t0, localCounter, nodeA));
        EXPECT_THROW(clock.receive(Hlc(remoteMillis, Hlc::maxCounter, QStringLiteral("other"))), HlcException);
        EXPECT_EQ(clock.last(), Hlc(t0, localCounter, nodeA));
    }
    HlcClock clock(nodeA, time);
    // Here the local stamp is ahead, so its own full counter overflows although the remote one is
    // only 1.
    clock.seed(Hlc(t0 + 9, Hlc::maxCounter, nodeA));
    EXPECT_THROW(clock.receive(Hlc(t0, 1, QStringLiteral("other"))), HlcException);
}

TEST(HlcClock, SeedOnlyRaisesAndIgnoresTheNode)
{
    ManualClock time(t0);
    HlcClock clock(nodeA, time);
    clock.seed(Hlc(t0 + 5, 2, QStringLiteral("elsewhere")));
    EXPECT_EQ(clock.last(), Hlc(t0 + 5, 2, nodeA));
    // Neither seed raises the clock: the first has a lower counter, and the second has an earlier
    // millisecond that its counter of 90 can't make up for.
    clock.seed(Hlc(t0 + 5, 1, nodeA));
    clock.seed(Hlc(t0 + 4, 90, nodeA));
    EXPECT_EQ(clock.last(), Hlc(t0 + 5, 2, nodeA));
    clock.seed(Hlc(t0 + 5, 3, nodeA));
    EXPECT_EQ(clock.last(), Hlc(t0 + 5, 3, nodeA));
    EXPECT_EQ(clock.tick(), Hlc(t0 + 5, 4, nodeA));
}

} // namespace
} // namespace kuvra
