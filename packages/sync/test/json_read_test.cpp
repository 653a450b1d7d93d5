/*
 * Checks the strict JSON readers: parse gives a value or throws FormatError, and the field readers
 * then take a field of that value only if it has the kind asked for, throwing TypeError otherwise.
 * Nothing is converted from one kind to another, and nesting is limited while the input is still
 * text.
 */
#include "sync/errors.h"
#include "sync/json_read.h"

#include <gtest/gtest.h>

namespace kuvra::json {
namespace {

TEST(JsonRead, TakesFieldsOnlyOfTheirExactKind)
{
    const Json object = parse(std::string_view(
        R"({"s":"x","i":7,"u":18446744073709551615,"f":1.0,"b":true,"o":{},"l":[],"n":null})"));
    EXPECT_EQ(requireString(object, "s"), "x");
    EXPECT_EQ(requireInt(object, "i"), 7);
    EXPECT_TRUE(requireBool(object, "b"));
    EXPECT_TRUE(requireObjectField(object, "o").is_object());
    EXPECT_TRUE(requireArrayField(object, "l").is_array());
    // The optional readers treat a null field and an absent one alike. A field that is present
    // with another kind still throws, as "i" read as a string does below.
    EXPECT_EQ(optionalString(object, "n"), std::nullopt);
    EXPECT_EQ(optionalInt(object, "absent"), std::nullopt);

    // 1.0 is a whole number but is written as a float, so it is not an integer here.
    EXPECT_THROW(requireInt(object, "f"), TypeError);
    EXPECT_THROW(requireInt(object, "s"), TypeError);
    // 18446744073709551615 is 2^64 − 1, too large for a signed 64-bit integer; it is refused
    // instead of wrapping to −1.
    EXPECT_THROW(requireInt(object, "u"), TypeError);
    EXPECT_THROW(requireString(object, "i"), TypeError);
    EXPECT_THROW(requireBool(object, "i"), TypeError);
    EXPECT_THROW(requireString(object, "absent"), TypeError);
    EXPECT_THROW(optionalString(object, "i"), TypeError);
    EXPECT_THROW(requireString(Json::array(), "s"), TypeError);
}

TEST(JsonRead, MessagesNameTheField)
{
    try {
        requireInt(parse(std::string_view(R"({"from":"1"})")), "from");
        FAIL();
    } catch (const TypeError &error) {
        EXPECT_STREQ(error.what(), "TypeError: Field \"from\" is not an integer (string)");
    }
}

TEST(JsonRead, ParseRefusesWhatIsNotJson)
{
    // Text after a complete value and a lone surrogate escape are refused too, not only unfinished
    // input.
    for (const char *text : {"", "{", "[1,]", "{\"a\":1}x", "nul", "\"\\ud800\""})
        EXPECT_THROW(parse(std::string_view(text)), FormatError) << text;
}

// Lists and maps opened inside each other depth times, around a 1.
std::string nested(int depth, const char *open = "[", const char *close = "]")
{
    // nested(2) gives "[[1]]".
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += "1";
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

TEST(JsonRead, NestingDeeperThanTheLimitIsRefusedBeforeAnyValueIsBuilt)
{
    std::string maps;
    for (int i = 0; i < maxDepth; ++i)
        maps += R"({"k":)";
    maps += "1" + std::string(maxDepth, '}');
    EXPECT_NO_THROW(parse(std::string_view(nested(maxDepth))));
    EXPECT_NO_THROW(parse(std::string_view(maps)));
    // Brackets inside strings, escaped quotes among them, are text and not nesting.
    const std::string inText = "[\"\\\"" + std::string(500, '[') + "\\\\\",\"" + std::string(500, '{') + "\"]";
    EXPECT_EQ(parse(std::string_view(inText)).size(), 2u);

    const std::string deepHello = R"({"t":"hello","x":)" + nested(100000) + "}";
    // One list around 64 maps makes 65 levels, so lists and maps count towards the same depth.
    for (const std::string &text : {nested(maxDepth + 1), "[" + maps + "]", deepHello,
                                    nested(100000, "{\"a\":", "}")}) {
        try {
            parse(std::string_view(text));
            ADD_FAILURE() << text.substr(0, 80);
        } catch (const FormatError &error) {
            EXPECT_EQ(error.message(), "JSON nested deeper than 64 levels");
        }
    }
}

} // namespace
} // namespace kuvra::json
