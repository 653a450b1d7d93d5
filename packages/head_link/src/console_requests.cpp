/*
 * Screens console paths and headers, writes a request as JSON arguments and reads the JSON answer
 * back into a checked response. Both directions share passableHeaders, which picks its drop list
 * by side; fromResult applies it itself. toArgs writes its fields as they stand, so a caller has
 * to put the path through isConsolePath and the headers through passableHeaders beforehand. A
 * refused path gives false and an unfit header is silently left out, while a malformed answer
 * throws.
 */
#include "console_requests.h"

#include "sync/bytes.h"
#include "sync/errors.h"
#include "sync/json_read.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

namespace kuvra {
namespace {

constexpr int maxPathLength = 2048;
constexpr int maxHeaderText = 8192;
constexpr int maxHeaderNames = 64;

// Names in these three sets must be lower case, because passableHeaders lowers a name before
// looking it up.
const QSet<QString> hopByHop = {
    "connection", "keep-alive", "proxy-authenticate", "proxy-authorization", "proxy-connection",
    "te", "trailer", "transfer-encoding", "upgrade"};
const QSet<QString> requestDrops = {"authorization", "content-length", "cookie", "cookie2", "expect", "host"};
const QSet<QString> responseDrops = {"content-length", "set-cookie", "set-cookie2"};

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Strict percent-decoding: every "%" is followed by two hex digits and the bytes are valid
// UTF-8 (no overlong forms, no surrogates), so "%c0%ae" cannot pass for a dot.
std::optional<QString> percentDecoded(QStringView segment)
{
    QByteArray raw;
    raw.reserve(segment.size());
    for (qsizetype i = 0; i < segment.size(); ++i) {
        if (segment[i] != u'%') {
            // The cast keeps one byte, which loses nothing here: isConsolePath has already limited
            // the path to ASCII.
            raw.append(static_cast<char>(segment[i].unicode()));
            continue;
        }
        // Both digits must lie inside the segment: for "%4" the size is 2, so 0 + 2 >= 2 refuses
        // it.
        if (i + 2 >= segment.size())
            return std::nullopt;
        const int high = hexValue(segment[i + 1]);
        const int low = hexValue(segment[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "%2e" this is 2 * 16 + 14 = 46, the dot.
        raw.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of holding it for a next
    // call. ConvertInitialBom keeps a leading byte order mark as a character instead of dropping
    // it.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The conversion runs when the result is assigned to a QString, so hasError can be asked only
    // after this line.
    QString text = decoder.decode(raw);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isPrintablePathCharacter(QChar c)
{
    // The characters of ^[!$-;=@-\[\]-~]*$: printable ASCII but space, '"', '#', '<', '>', '?'
    // and the backslash.
    const char16_t u = c.unicode();
    return u == '!' || (u >= '$' && u <= ';') || u == '=' || (u >= '@' && u <= '[')
        || (u >= ']' && u <= '~');
}

bool isTokenName(const QString &name)
{
    static const QRegularExpression token(QStringLiteral("^[!#$%&'*+\\-.^_`|~0-9A-Za-z]{1,128}$"));
    return token.match(name).hasMatch();
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tab is let through; carriage return and line feed are among those refused, so a passed
        // value holds neither.
        if ((u < 32 && u != '\t') || u == 127)
            return true;
    }
    return false;
}

QSet<QString> namesListedByConnection(const RawHeaders &headers)
{
    // Lower-cased to match the lookup in passableHeaders: "Keep-Alive, X-Foo" gives "keep-alive"
    // and "x-foo".
    QSet<QString> listed;
    for (const auto &[name, values] : headers) {
        if (name.toLower() != u"connection")
            continue;
        for (const QString &value : values) {
            for (const QString &part : value.split(u',')) {
                const QString trimmed = part.trimmed();
                if (!trimmed.isEmpty())
                    listed.insert(trimmed.toLower());
            }
        }
    }
    return listed;
}

} // namespace

bool isConsolePath(const QString &path)
{
    if (path.size() > maxPathLength)
        return false;
    // The slash is part of the prefix, so "/headquarters" is refused.
    if (path != u"/head" && !path.startsWith(u"/head/"))
        return false;
    // Comes before decoding, which relies on ASCII input. It also refuses "?" and "#", so no query
    // or fragment can ride along in the path.
    if (!std::all_of(path.begin(), path.end(), isPrintablePathCharacter))
        return false;
    // Split first and decoded after, so an encoded slash shows up inside a segment and is refused:
    // "/head/a%2fb" fails, and so does "/head/%2e%2e/x". The empty segment before the leading
    // slash passes.
    for (const QStringView segment : QStringView(path).split(u'/')) {
        const std::optional<QString> decoded = percentDecoded(segment);
        if (!decoded || *decoded == u"." || *decoded == u".." || decoded->contains(u'/')
            || decoded->contains(u'\\'))
            return false;
    }
    return true;
}

ConsoleHeaders passableHeaders(const RawHeaders &headers, HeaderSide side)
{
    // Collected before the loop because "connection" may come after the headers it names.
    const QSet<QString> listed = namesListedByConnection(headers);
    const QSet<QString> &drops = side == HeaderSide::request ? requestDrops : responseDrops;
    ConsoleHeaders passed;
    for (const auto &[rawName, values] : headers) {
        const QString name = rawName.toLower();
        if (!isTokenName(name) || hopByHop.contains(name) || listed.contains(name)
            || drops.contains(name) || name.startsWith(u"x-head-"))
            continue;
        // The length limit applies to the joined text, separators included, not to each value.
        const QString text = values.join(u", ");
        if (text.size() > maxHeaderText || hasControlCharacter(text))
            continue;
        // Names differing only in case share one key, so the later entry replaces the earlier.
        passed.insert(name, text);
        // Tested after inserting, so the 64th name is still kept. Headers left out above do not
        // count.
        if (passed.size() >= maxHeaderNames)
            break;
    }
    return passed;
}

nlohmann::json ConsoleRequest::toArgs() const
{
    // Starts as an object so that a request without headers sends {} and not null.
    nlohmann::json headerMap = nlohmann::json::object();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        headerMap[it.key().toStdString()] = it.value().toStdString();

    nlohmann::json args = {{"method", method.toStdString()}, {"path", path.toStdString()}};
    if (!query.isEmpty())
        args["query"] = query.toStdString();
    args["headers"] = std::move(headerMap);
    if (!body.isEmpty())
        args["body"] = bytes::toStdString(bytes::toBase64(body));
    return args;
}

ConsoleResponse ConsoleResponse::fromResult(const nlohmann::json &answer)
{
    ConsoleResponse response;
    // The type is tested first because value() throws on JSON that is not an object; any other
    // answer ends in the same FormatError as a bad status.
    const std::optional<std::int64_t> status =
        answer.is_object() ? json::asInt(answer.value("status", nlohmann::json())) : std::nullopt;
    if (!status || *status < 100 || *status > 599)
        throw FormatError("Not an answer from the console");
    response.status = static_cast<int>(*status);

    // A missing "headers" becomes null here, so missing and null both mean no headers.
    const nlohmann::json headers = answer.value("headers", nlohmann::json());
    if (!headers.is_null() && !headers.is_object())
        throw FormatError("Expected headers");
    RawHeaders raw;
    if (headers.is_object()) {
        for (const auto &[name, value] : headers.items()) {
            // A header whose value is not a text is skipped without failing the answer.
            if (value.is_string())
                raw.append({QString::fromStdString(name), {QString::fromStdString(value.get<std::string>())}});
        }
    }
    response.headers = passableHeaders(raw, HeaderSide::response);

    const auto body = answer.find("body");
    if (body == answer.end() || body->is_null())
        return response;
    if (!body->is_string())
        throw FormatError("Expected a body");
    const std::string &text = body->get_ref<const std::string &>();
    // Measured before decoding, so an oversized answer is refused without being copied.
    if (text.size() > static_cast<std::size_t>(maxBodyText))
        throw FormatError("The body is too large");
    response.body = bytes::fromBase64(text);
    // The text limit alone lets one byte too many through: 11184812 characters without padding
    // decode to 11184812 / 4 * 3 = 8388609 bytes, against a maxBodyBytes of 8388608.
    if (response.body.size() > maxBodyBytes)
        throw FormatError("The body is too large");
    return response;
}

} // namespace kuvra
