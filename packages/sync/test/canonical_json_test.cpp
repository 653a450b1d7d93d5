/*
 * Checks that canonicalJson gives each value exactly one spelling and refuses what has none, as
 * the signed bytes depend on it. Two tables carry the bulk: Written rows pair a value with its
 * exact text, and Refused rows pair one with the message of the ArgumentError it must raise. The
 * single tests after them cover the reported value, the depth limit, the UTF-8 bytes and numbers
 * that come from parsed text.
 */
#include "sync/canonical_json.h"
#include "sync/errors.h"
#include "sync/json_read.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using Json = nlohmann::json;

// Builds a string from raw bytes, so tests can hold surrogates encoded as three-byte sequences.
std::string raw(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

// The two halves of U+1F600. Encoded one by one like this they are not valid UTF-8, but the writer
// joins a high half followed by a low one into the four bytes F0 9F 98 80.
const std::string highSurrogate = raw({0xED, 0xA0, 0xBD}); // U+D83D
const std::string lowSurrogate = raw({0xED, 0xB8, 0x80});  // U+DE00

struct Written {
    const char *name;
    Json value;
    std::string expected;
};

// Named printers, so GoogleTest does not dump the rows' raw bytes (padding included).
void PrintTo(const Written &row, std::ostream *out) { *out << row.name; }

class CanonicalJsonWrites : public ::testing::TestWithParam<Written> {};

TEST_P(CanonicalJsonWrites, WritesTheOneForm)
{
    EXPECT_EQ(canonicalJson(GetParam().value), GetParam().expected);
}

// Member names are ordered by UTF-16 code units, not by bytes. U+1F600 starts with the unit D83D
// and so comes before U+FF01, although its first byte F0 is greater than EF. The Json object
// itself keeps its keys in byte order, so writing them as they are stored would get this row
// wrong. The integer limit is 2^53 - 1, up to which a double holds every integer exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, CanonicalJsonWrites,
    ::testing::Values(
        Written{"emptyMap", Json::object(), "{}"},
        Written{"emptyList", Json::array(), "[]"},
        Written{"sortsMembers", Json{{"b", 1}, {"a", Json::array({true, nullptr})}},
                R"({"a":[true,null],"b":1})"},
        Written{"keyOrder", Json{{"a", 1}, {"B", 2}, {"aa", 3}, {"", 4}}, R"({"":4,"B":2,"a":1,"aa":3})"},
        Written{"supplementaryBeforeHighBmp",
                Json{{"\xEF\xBC\x81", 1}, {"\xF0\x9F\x98\x80", 2}},
                "{\"\xF0\x9F\x98\x80\":2,\"\xEF\xBC\x81\":1}"},
        Written{"largestSafe", Json::array({9007199254740991LL, -9007199254740991LL}),
                "[9007199254740991,-9007199254740991]"},
        Written{"unsignedStorage", Json(std::uint64_t{42}), "42"},
        Written{"controlEscape", Json(std::string("\x1f")), R"("\u001f")"},
        Written{"escapeSequence", Json(std::string("\x1b")), R"("\u001b")"},
        Written{"namedEscapes", Json(std::string("\b\t\n\f\r\"\\")), R"("\b\t\n\f\r\"\\")"},
        Written{"deleteAndSlashAsThemselves", Json(std::string("\x7f/\xE2\x80\xA8\xE2\x80\xA9")),
                "\"\x7f/\xE2\x80\xA8\xE2\x80\xA9\""},
        Written{"tabInKey", Json{{"a\tb", 0}}, R"({"a\tb":0})"},
        Written{"accentIsTwoBytes", Json(std::string("\xC3\xA9")), "\"\xC3\xA9\""},
        Written{"emojiIsFourBytes", Json(std::string("\xF0\x9F\x98\x80")), "\"\xF0\x9F\x98\x80\""},
        Written{"surrogatePairJoined", Json(highSurrogate + lowSurrogate), "\"\xF0\x9F\x98\x80\""},
        Written{"nested", Json{{"z", Json{{"y", Json::array({Json::object(), "x"})}}}, {"a", false}},
                R"({"a":false,"z":{"y":[{},"x"]}})"}),
    [](const auto &row) { return std::string(row.param.name); });

// One row per reason to refuse; the message is compared in full, so changing a wording in the
// writer means changing it here.
struct Refused {
    const char *name;
    Json value;
    std::string message;
};

void PrintTo(const Refused &row, std::ostream *out) { *out << row.name; }

class CanonicalJsonRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(CanonicalJsonRefuses, WithItsMessageAndArgument)
{
    try {
        canonicalJson(GetParam().value);
        FAIL() << "no error";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), GetParam().message);
        EXPECT_EQ(error.argument(), "value");
    }
}

// The integer rows start one past the limit, at 2^53. The unsigned maximum has a row of its own
// because it would turn into -1 if it were read as signed. 1.0 is refused although it is whole,
// since the type decides and not the value. C3 lacks its second byte, and C0 AF is an overlong
// '/'. Lone surrogates get a message of their own, apart from other invalid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, CanonicalJsonRefuses,
    ::testing::Values(
        Refused{"aboveSafe", Json(9007199254740992LL), "Integer out of safe range"},
        Refused{"belowSafe", Json(-9007199254740992LL), "Integer out of safe range"},
        Refused{"hugeUnsigned", Json(std::uint64_t{18446744073709551615ULL}), "Integer out of safe range"},
        Refused{"integralFloat", Json(1.0), "Not encodable as canonical JSON (float)"},
        Refused{"half", Json(0.5), "Not encodable as canonical JSON (float)"},
        Refused{"binary", Json::binary({1, 2}), "Not encodable as canonical JSON (binary)"},
        Refused{"trailingHigh", Json("a" + highSurrogate), "String has a lone surrogate"},
        Refused{"loneLow", Json(lowSurrogate + "a"), "String has a lone surrogate"},
        Refused{"highThenText", Json(highSurrogate + "a"), "String has a lone surrogate"},
        Refused{"surrogateInKey", Json{{highSurrogate, 1}}, "String has a lone surrogate"},
        Refused{"nestedSurrogate", Json{{"a", Json::array({1, Json{{"b", lowSurrogate}}})}},
                "String has a lone surrogate"},
        Refused{"nestedFloat", Json::array({Json::array({2.5})}), "Not encodable as canonical JSON (float)"},
        Refused{"invalidUtf8", Json(raw({0xC3})), "Not encodable as canonical JSON (string with invalid UTF-8)"},
        Refused{"overlong", Json(raw({0xC0, 0xAF})),
                "Not encodable as canonical JSON (string with invalid UTF-8)"}),
    [](const auto &row) { return std::string(row.param.name); });

// The error must name 0.25 itself and not the list or object around it, so that a caller can find
// the culprit in a large value.
TEST(CanonicalJson, CarriesTheInnermostOffendingValue)
{
    try {
        canonicalJson(Json{{"outer", Json::array({1, Json{{"inner", 0.25}}})}});
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.offendingValue(), "0.25");
    }
}

TEST(CanonicalJson, NestingBeyondTheReadLimitIsRefusedNotRecursedInto)
{
    // Wraps the number 1 in lists and objects by turns, beginning with a list. Moving the value at
    // each step avoids copying the whole nest again, which matters at 100000 levels.
    const auto nested = [](int depth) {
        Json value = 1;
        for (int i = 0; i < depth; ++i)
            value = i % 2 ? Json{{"k", std::move(value)}} : Json::array({std::move(value)});
        return value;
    };
    // A list adds 2 characters and an object with the key "k" adds 6, so two levels make 8. At 64
    // levels that is 32 * 8, plus 1 for the number inside: 257.
    EXPECT_EQ(canonicalJson(nested(json::maxDepth)).size(), std::size_t(json::maxDepth / 2 * 8 + 1));
    // One level too many tests the exact limit. The 100000 levels would exhaust the stack if the
    // writer went all the way down before it complained.
    for (const int depth : {json::maxDepth + 1, 100000}) {
        try {
            canonicalJson(nested(depth));
            ADD_FAILURE() << depth;
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.message(), "Nested deeper than 64 levels");
            EXPECT_EQ(error.argument(), "value");
        }
    }
}

TEST(CanonicalJson, BytesAreTheUtf8OfTheText)
{
    const QByteArray bytes = canonicalJsonBytes(Json{{"k", "\xC3\xA9\xF0\x9F\x98\x80"}});
    EXPECT_EQ(bytes.toHex(), QByteArray("7b226b223a22c3a9f09f988022" "7d"));
}

TEST(CanonicalJson, ParsedFloatIsStillRefused)
{
    // A received 1.0 must never be signed as 1.
    EXPECT_THROW(canonicalJson(json::parse(std::string_view(R"({"n":1.0})"))), ArgumentError);
    // The parser has to keep 1 and 1.0 apart as integer and float, otherwise the writer could not
    // refuse one and accept the other.
    EXPECT_EQ(canonicalJson(json::parse(std::string_view(R"({"n":1})"))), R"({"n":1})");
}

} // namespace
} // namespace kuvra
