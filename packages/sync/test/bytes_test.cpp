/*
 * Pins the byte-to-text converters: encoding and decoding must undo each other, and a decoder
 * throws FormatError instead of guessing at text that its encoder would not have written. Hex
 * reading is looser in one point, as it takes upper case too.
 */
#include "sync/bytes.h"
#include "sync/errors.h"

#include <gtest/gtest.h>

namespace kuvra::bytes {
namespace {

TEST(Bytes, EncodesRfc4648Vectors)
{
    const std::pair<const char *, const char *> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto &[plain, encoded] : vectors) {
        EXPECT_EQ(toBase64(plain), QByteArray(encoded));
        EXPECT_EQ(fromBase64(encoded), QByteArray(plain));
    }
}

TEST(Bytes, UrlAlphabetWithAndWithoutPadding)
{
    // These bytes split into the 6-bit groups 62, 63, 60 and 1, so both characters that differ
    // between the two alphabets turn up.
    const QByteArray data = QByteArray::fromHex("fbff01");
    EXPECT_EQ(toBase64(data), "+/8B");
    EXPECT_EQ(toBase64Url(data), "-_8B");
    EXPECT_EQ(toBase64Url("a"), "YQ==");
    EXPECT_EQ(toBase64UrlUnpadded("a"), "YQ");
    EXPECT_EQ(fromBase64UrlUnpadded("YQ"), "a");
    EXPECT_EQ(fromBase64Url("-_8B"), data);
}

TEST(Bytes, HexIsLowerCaseAndStrict)
{
    EXPECT_EQ(toHex(QByteArray::fromHex("00ABff")), "00abff");
    EXPECT_EQ(fromHex("00ABff"), QByteArray::fromHex("00abff"));
    EXPECT_THROW(fromHex("abc"), FormatError);
    EXPECT_THROW(fromHex("zz"), FormatError);
}

TEST(Bytes, DecodersRefuseMalformedText)
{
    // "Zh==" has the right length and padding, but 'h' is 33 (binary 100001) and its low four bits
    // belong to no byte. Accepting it would give "f" a second spelling beside "Zg==".
    const char *standard[] = {"Zg", "Zg=", "Z===", "Zh==", "Zm9v\n", "Zm-v", "Zm_v", "=Zg=", "Zg==Zg=="};
    for (const char *text : standard)
        EXPECT_THROW(fromBase64(text), FormatError) << text;
    const char *url[] = {"Zm+v", "Zg", "YR=="};
    for (const char *text : url)
        EXPECT_THROW(fromBase64Url(text), FormatError) << text;
    const char *unpadded[] = {"YQ==", "Y", "YR", "a+"};
    for (const char *text : unpadded)
        EXPECT_THROW(fromBase64UrlUnpadded(text), FormatError) << text;
}

} // namespace
} // namespace kuvra::bytes
