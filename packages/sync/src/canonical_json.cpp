/*
 * Turns a JSON value into one fixed run of bytes, so that equal values give equal text.
 * canonicalJson starts write at depth 0; write picks a form by type and recurses through lists
 * directly and through maps by way of writeObject and writeMember. Text is appended to a single
 * string passed down by reference, and writeString re-checks the UTF-8 as it copies. Anything
 * without a canonical form throws ArgumentError from wherever it is found, which abandons the
 * whole walk. The two append functions at the end use the same string and number writers, so text
 * built piece by piece matches what canonicalJson gives.
 */
#include "canonical_json.h"

#include "errors.h"
#include "json_read.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kuvra {
namespace {

using Json = nlohmann::json;

// 2^53 - 1: up to this size a double holds every integer exactly, so a reader that keeps numbers
// as doubles sees the same value.
constexpr std::int64_t maxSafeInteger = 9007199254740991;

// The offending value is dumped with the replace handler because it may itself hold invalid UTF-8;
// the default strict handler would throw the JSON library's own error in place of ArgumentError.
[[noreturn]] void refuse(const std::string &message, const Json &offending)
{
    throw ArgumentError(message, "value",
                        offending.dump(-1, ' ', false, Json::error_handler_t::replace));
}

[[noreturn]] void refuseKind(const std::string &kind, const Json &offending)
{
    refuse("Not encodable as canonical JSON (" + kind + ")", offending);
}

// One code point of UTF-8 text. Surrogate code points (as CESU-style three-byte sequences) are
// decoded as such so that the caller can pair them or refuse them.
struct Decoded {
    char32_t codePoint;
    std::size_t length; // 0 when the bytes are not UTF-8
};

// Needs i < text.size(), since the lead byte is read before any length check. Each continuation
// byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC, with length 3.
Decoded decodeAt(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length;
    char32_t cp;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) cannot start a character, and no lead byte is 0xF8 or
        // above.
        return {0, 0};
    }
    // Checked before the loop so that a sequence cut off at the end of the text is refused and not
    // read past.
    if (i + length > text.size())
        return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {0, 0};
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms, which would give one character several spellings: C0 AF decodes to
    // 0x2F, below the two-byte minimum of 0x80.
    if (cp < minimum || cp > 0x10FFFF)
        return {0, 0};
    return {cp, length};
}

bool isHighSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool isLowSurrogate(char32_t cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

// Splits the code point into six-bit groups, highest first: U+1F600 becomes F0 9F 98 80.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// offendingValue is null for keys and for bare strings; the error then quotes the text itself.
// When this throws, out keeps what was appended so far, the opening quote included.
void writeString(std::string &out, std::string_view text, const Json *offendingValue)
{
    // Built only on failure: a key has no JSON value of its own.
    const auto offending = [&] { return offendingValue ? *offendingValue : Json(std::string(text)); };
    static constexpr char hexDigits[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            // Copy the longest run of plain ASCII at once.
            std::size_t end = i + 1;
            while (end < text.size()) {
                const auto d = static_cast<unsigned char>(text[end]);
                if (d < 0x20 || d >= 0x80 || d == '"' || d == '\\')
                    break;
                ++end;
            }
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        switch (c) {
        case '"': out.append("\\\""); ++i; continue;
        case '\\': out.append("\\\\"); ++i; continue;
        case '\b': out.append("\\b"); ++i; continue;
        case '\t': out.append("\\t"); ++i; continue;
        case '\n': out.append("\\n"); ++i; continue;
        case '\f': out.append("\\f"); ++i; continue;
        case '\r': out.append("\\r"); ++i; continue;
        default: break;
        }
        if (c < 0x20) {
            out.append("\\u00");
            out.push_back(hexDigits[c >> 4]);
            out.push_back(hexDigits[c & 15]);
            ++i;
            continue;
        }
        // Only bytes from 0x80 up get this far, so this is a multi-byte character or invalid text.
        const Decoded decoded = decodeAt(text, i);
        if (decoded.length == 0)
            refuseKind("string with invalid UTF-8", offending());
        // A high surrogate takes its low half along below, so a low one met here has no partner.
        if (isLowSurrogate(decoded.codePoint))
            refuse("String has a lone surrogate", offending());
        if (isHighSurrogate(decoded.codePoint)) {
            const std::size_t next = i + decoded.length;
            const Decoded low = next < text.size() ? decodeAt(text, next) : Decoded{0, 0};
            if (low.length == 0 || !isLowSurrogate(low.codePoint))
                refuse("String has a lone surrogate", offending());
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The six input bytes leave as the normal four, so both spellings of the character end
            // up as the same bytes.
            const char32_t joined =
                0x10000 + ((decoded.codePoint - 0xD800) << 10) + (low.codePoint - 0xDC00);
            appendUtf8(out, joined);
            i = next + low.length;
            continue;
        }
        out.append(text.substr(i, decoded.length));
        i += decoded.length;
    }
    out.push_back('"');
}

// The UTF-16 code units of the code point at the start of text, for key ordering.
std::pair<char16_t, char16_t> utf16UnitsAt(std::string_view text, std::size_t i)
{
    const Decoded decoded = decodeAt(text, i);
    // A key that does not decode still needs some value to be sorted by; writeString refuses it
    // when the member is written.
    const char32_t cp = decoded.length ? decoded.codePoint : static_cast<unsigned char>(text[i]);
    if (cp < 0x10000)
        return {static_cast<char16_t>(cp), 0};
    // U+1F600 leaves v = 0xF600, whose upper ten bits are 0x3D and lower ten 0x200, giving D83D
    // DE00.
    const char32_t v = cp - 0x10000;
    return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

// Orders keys by UTF-16 code units. UTF-8 byte order already equals code point order, which
// differs from UTF-16 order only between characters above U+FFFF and those from U+E000 to
// U+FFFF; so compare bytes and, at the first difference, compare the two characters there.
bool utf16Less(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common && a[i] == b[i])
        ++i;
    // One key is a prefix of the other, or they are equal: the shorter goes first, and equal keys
    // are not less, as std::sort requires.
    if (i == common)
        return a.size() < b.size();
    // The first difference may fall inside a character, so step back to its lead byte. All bytes
    // before i are equal, so the same start serves both keys. For U+FF5E (EF BD 9E) and U+1F600
    // (F0 9F 98 80) the bytes put U+FF5E first, but the units compared here are FF5E and D83D, so
    // U+1F600 goes first.
    std::size_t start = i;
    while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80)
        --start;
    return utf16UnitsAt(a, start) < utf16UnitsAt(b, start);
}

// 0xEE is the lead byte of U+E000, where byte order and UTF-16 order can begin to differ.
// Continuation bytes end at 0xBF, so in valid UTF-8 only lead bytes can match. Without such a byte
// in any key the map's own order is already right.
bool needsUtf16Order(const Json &object)
{
    for (const auto &member : object.items()) {
        for (const char c : member.key()) {
            if (static_cast<unsigned char>(c) >= 0xEE)
                return true;
        }
    }
    return false;
}

// Declared ahead because writeMember calls write, which reaches writeMember again through
// writeObject.
void write(std::string &out, const Json &value, int depth);

// to_chars ignores the locale, so no grouping marks can slip in. The longest 64-bit integer takes
// 20 characters, which fits the buffer.
template<typename Integer>
void appendNumber(std::string &out, Integer number)
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    out.append(buffer, end);
}

void writeMember(std::string &out, bool &first, const std::string &key, const Json &value, int depth)
{
    if (!first)
        out.push_back(',');
    first = false;
    writeString(out, key, nullptr);
    out.push_back(':');
    write(out, value, depth);
}

void writeObject(std::string &out, const Json &value, int depth)
{
    const auto &members = value.get_ref<const Json::object_t &>();
    out.push_back('{');
    bool first = true;
    // The map already iterates in byte order of its keys, so most objects need no sorting.
    if (!needsUtf16Order(value)) {
        for (const auto &[key, member] : members)
            writeMember(out, first, key, member, depth);
    } else {
        // Sorts pointers into the map, so no key or nested value is copied; they stay valid
        // because value is not changed meanwhile.
        std::vector<const Json::object_t::value_type *> sorted;
        sorted.reserve(members.size());
        for (const auto &member : members)
            sorted.push_back(&member);
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto *a, const auto *b) { return utf16Less(a->first, b->first); });
        for (const auto *member : sorted)
            writeMember(out, first, member->first, member->second, depth);
    }
    out.push_back('}');
}

// depth counts the lists and maps around value; the same bound as for reading keeps the recursion
// short whatever the value holds.
void write(std::string &out, const Json &value, int depth)
{
    // depth is this call's own copy, so siblings do not add up; only nesting does. In [[1]] the
    // outer list is level 1 and the inner one level 2, while the number adds none. Exactly
    // json::maxDepth levels still pass.
    if ((value.is_array() || value.is_object()) && ++depth > json::maxDepth)
        throw ArgumentError("Nested deeper than " + std::to_string(json::maxDepth) + " levels", "value");
    switch (value.type()) {
    case Json::value_t::null:
        out.append("null");
        return;
    case Json::value_t::boolean:
        out.append(value.get<bool>() ? "true" : "false");
        return;
    case Json::value_t::number_integer: {
        const auto number = value.get<std::int64_t>();
        if (number > maxSafeInteger || number < -maxSafeInteger)
            refuse("Integer out of safe range", value);
        appendNumber(out, number);
        return;
    }
    // Kept apart from the signed case because reading a huge unsigned value as int64_t could turn
    // it negative and past the upper check. Parsed non-negative integers arrive as this type.
    case Json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(maxSafeInteger))
            refuse("Integer out of safe range", value);
        appendNumber(out, number);
        return;
    }
    case Json::value_t::string:
        writeString(out, value.get_ref<const std::string &>(), &value);
        return;
    case Json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto &element : value) {
            if (!first)
                out.push_back(',');
            first = false;
            write(out, element, depth);
        }
        out.push_back(']');
        return;
    }
    case Json::value_t::object:
        writeObject(out, value, depth);
        return;
    // Floats are refused even when whole: 1.0 fails while 1 passes, so no rule for printing
    // fractions or exponents is needed.
    case Json::value_t::number_float:
    case Json::value_t::binary:
    case Json::value_t::discarded:
        refuseKind(json::kindName(value), value);
    }
    refuseKind(json::kindName(value), value);
}

} // namespace

// The text is built in a local string, so a refused value leaves the caller with no partial
// output.
std::string canonicalJson(const nlohmann::json &value)
{
    std::string out;
    write(out, value, 0);
    return out;
}

QByteArray canonicalJsonBytes(const nlohmann::json &value)
{
    const std::string text = canonicalJson(value);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void appendCanonicalString(std::string &out, std::string_view utf8) { writeString(out, utf8, nullptr); }

// The range is checked before anything is appended, so out is unchanged on failure.
void appendCanonicalInteger(std::string &out, std::int64_t number)
{
    if (number > maxSafeInteger || number < -maxSafeInteger)
        refuse("Integer out of safe range", Json(number));
    appendNumber(out, number);
}

} // namespace kuvra
