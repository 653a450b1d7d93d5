/*
 * Converts byte strings to base64, base64url and hex text and back. The base64 functions share one
 * encode() and one decode() and differ just in alphabet and padding rule. Decoding throws
 * FormatError at the first fault it meets, so a caller gets the whole value or none of it.
 */
#include "bytes.h"

#include "errors.h"

#include <array>

namespace kuvra::bytes {
namespace {

constexpr char standardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char urlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

QByteArray encode(const QByteArray &data, const char *alphabet, bool pad)
{
    QByteArray out;
    // Rounds up to whole groups of four characters: 4 bytes give (4 + 2) / 3 * 4 = 8. Without
    // padding this can be slightly more than needed.
    out.reserve((data.size() + 2) / 3 * 4);
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    qsizetype i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out.append(alphabet[(v >> 18) & 63]).append(alphabet[(v >> 12) & 63])
            .append(alphabet[(v >> 6) & 63]).append(alphabet[v & 63]);
    }
    const qsizetype rest = data.size() - i;
    // The missing bytes count as zero bits. One byte 0x4D splits into 19 and 16, so "TQ", with
    // "==" when padded; two bytes give three characters.
    if (rest == 1) {
        const unsigned v = in[i] << 16;
        out.append(alphabet[(v >> 18) & 63]).append(alphabet[(v >> 12) & 63]);
        if (pad)
            out.append("==");
    } else if (rest == 2) {
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8);
        out.append(alphabet[(v >> 18) & 63]).append(alphabet[(v >> 12) & 63])
            .append(alphabet[(v >> 6) & 63]);
        if (pad)
            out.append('=');
    }
    return out;
}

// Maps each character of the alphabet to its value from 0 to 63 and other codes to -1. "=" is in
// neither alphabet, so decode() refuses it wherever it hasn't been stripped as padding.
std::array<int, 256> reverse(const char *alphabet)
{
    std::array<int, 256> table;
    table.fill(-1);
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}

enum class Padding { Required, Forbidden };

QByteArray decode(std::string_view text, const std::array<int, 256> &table, Padding padding,
                  const char *what)
{
    auto fail = [what](const char *why) {
        return FormatError(std::string("Not ") + what + ": " + why);
    };
    std::size_t length = text.size();
    if (padding == Padding::Required) {
        if (length % 4 != 0)
            throw fail("length is not a multiple of four");
        // At most two "=" come off the end; a third stays in the text and fails the lookup below.
        // Empty text gives an empty result.
        if (length >= 1 && text[length - 1] == '=') {
            --length;
            if (length >= 1 && text[length - 1] == '=')
                --length;
        }
    } else if (length % 4 == 1) {
        // A lone character after full groups of four carries 6 bits, too few for a byte.
        throw fail("impossible length");
    }

    QByteArray out;
    out.reserve(static_cast<qsizetype>(length * 3 / 4));
    // Takes in 6 bits at a time and gives out 8, with bits counting those not yet used. For "TQ=="
    // the two characters make 19 * 64 + 16 = 1232 in 12 bits; 1232 >> 4 is 77, and the 4 bits left
    // are zero. "TR==" leaves a 1 there and is refused.
    unsigned buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const int value = table[static_cast<unsigned char>(text[i])];
        if (value < 0)
            throw fail("character outside the alphabet");
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    // Leftover bits must be zero, so every byte string has exactly one text form.
    if (bits >= 6 || (buffer & ((1u << bits) - 1)) != 0)
        throw fail("non-zero trailing bits");
    return out;
}

} // namespace

QByteArray toBase64(const QByteArray &data) { return encode(data, standardAlphabet, true); }
QByteArray toBase64Url(const QByteArray &data) { return encode(data, urlAlphabet, true); }
QByteArray toBase64UrlUnpadded(const QByteArray &data) { return encode(data, urlAlphabet, false); }

QByteArray fromBase64(std::string_view text)
{
    static const auto table = reverse(standardAlphabet);
    return decode(text, table, Padding::Required, "base64");
}

QByteArray fromBase64Url(std::string_view text)
{
    static const auto table = reverse(urlAlphabet);
    return decode(text, table, Padding::Required, "base64url");
}

QByteArray fromBase64UrlUnpadded(std::string_view text)
{
    static const auto table = reverse(urlAlphabet);
    return decode(text, table, Padding::Forbidden, "unpadded base64url");
}

QByteArray toHex(const QByteArray &data)
{
    static constexpr char digits[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(data.size() * 2);
    for (const char c : data) {
        // char may be signed; the cast keeps a byte such as 0xff from giving a negative index.
        const auto b = static_cast<unsigned char>(c);
        out.append(digits[b >> 4]).append(digits[b & 15]);
    }
    return out;
}

// "4d" and "4D" both give 77, so unlike with the base64 forms, two texts can stand for the same
// bytes; compare the decoded bytes, not the texts.
QByteArray fromHex(std::string_view text)
{
    if (text.size() % 2 != 0)
        throw FormatError("Not hex: odd length");
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        throw FormatError("Not hex: character outside the alphabet");
    };
    QByteArray out;
    out.reserve(static_cast<qsizetype>(text.size() / 2));
    for (std::size_t i = 0; i < text.size(); i += 2)
        out.append(static_cast<char>((nibble(text[i]) << 4) | nibble(text[i + 1])));
    return out;
}

// Goes by the size, so zero bytes inside the data are kept.
std::string toStdString(const QByteArray &data) { return std::string(data.constData(), data.size()); }

std::string toBase64UrlText(const QByteArray &data) { return toStdString(toBase64Url(data)); }

QByteArray fromStdString(std::string_view text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace kuvra::bytes
