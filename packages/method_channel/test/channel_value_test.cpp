/*
 * Checks that a ChannelValue keeps the kind it was made as, by comparing look-alike values,
 * reading through the wrong accessors and storing integers at the limits of their range.
 */
#include "method_channel/channel_value.h"

#include <gtest/gtest.h>

#include <limits>

namespace kuvra {
namespace {

using Kind = ChannelValue::Kind;

TEST(ChannelValue, KeepsEveryKindApart)
{
    // Look-alikes on purpose: 0, 0.0, false, null and the empty text, bytes, list and map must all
    // differ. A bare 0 becomes an integer, not a null pointer, because the integer template
    // matches it exactly.
    const std::vector<ChannelValue> values = {
        nullptr,
        false,
        true,
        0,
        1,
        1.0,
        0.0,
        QString(),
        QStringLiteral("1"),
        QStringLiteral("true"),
        QByteArray(),
        QByteArray("1"),
        ChannelValue::List{},
        ChannelValue::List{1},
        ChannelValue::Map{},
        ChannelValue::Map{{"a", 1}},
    };
    // Compares all 256 ordered pairs of the 16 values, so equality is tested in both directions
    // and only the diagonal may be equal.
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t j = 0; j < values.size(); ++j)
            EXPECT_EQ(i == j, values[i] == values[j])
                << values[i].describe().toStdString() << " vs " << values[j].describe().toStdString();
}

TEST(ChannelValue, AccessorsNeverConvert)
{
    const ChannelValue text = QStringLiteral("true");
    EXPECT_EQ(text.kind(), Kind::Text);
    EXPECT_EQ(text.asBool(), nullptr);
    EXPECT_EQ(text.asBytes(), nullptr);

    const ChannelValue one = 1;
    EXPECT_EQ(one.asBool(), nullptr);
    EXPECT_EQ(one.asDouble(), nullptr);
    EXPECT_EQ(one.asText(), nullptr);
    ASSERT_NE(one.asInt(), nullptr);
    EXPECT_EQ(*one.asInt(), 1);

    const ChannelValue bytes = QByteArray("abc");
    EXPECT_EQ(bytes.asText(), nullptr);
    // find() on a value that is not a map answers nullptr instead of failing.
    EXPECT_EQ(bytes.find(QStringLiteral("abc")), nullptr);

    const ChannelValue map = ChannelValue::Map{{"alias", "device.x"}, {"needsUser", false}};
    ASSERT_NE(map.find(QStringLiteral("needsUser")), nullptr);
    EXPECT_EQ(*map.find(QStringLiteral("needsUser"))->asBool(), false);
    // Keys are case-sensitive: "Alias" does not find "alias".
    EXPECT_EQ(map.find(QStringLiteral("Alias")), nullptr);
}

TEST(ChannelValue, IntegersKeepTheirFullRange)
{
    const ChannelValue big = std::numeric_limits<qint64>::max();
    const ChannelValue small = std::numeric_limits<qint64>::min();
    EXPECT_EQ(*big.asInt(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(*small.asInt(), std::numeric_limits<qint64>::min());
    // 4,000,000,000 is above the signed 32-bit maximum of 2,147,483,647, so a detour through a
    // 32-bit int would turn it negative.
    EXPECT_EQ(*ChannelValue(std::uint32_t{4'000'000'000}).asInt(), 4'000'000'000);
}

} // namespace
} // namespace kuvra
