// What the back-office page and the Head send through the console rules: a path either stays
// inside the console or is refused, header lines never let a credential, hop-by-hop or
// over-long header through, and an answer is either refused with FormatError or held within
// its limits.
#include "head_link/console_requests.h"

#include "sync/errors.h"
#include "sync/json_read.h"

#include <QStringList>

#include <cstdlib>
#include <string_view>

using namespace kuvra;

namespace {

// Aborts directly, since an assert would vanish in a build with NDEBUG.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkHeaders(const ConsoleHeaders &headers, HeaderSide side)
{
    require(headers.size() <= 64);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QString &name = it.key();
        // Requiring lower case first lets the plain comparisons below cover every casing: a
        // "Cookie" that came through would already fail here.
        require(!name.isEmpty() && name.size() <= 128 && name == name.toLower());
        require(!name.startsWith(u"x-head-") && name != u"connection" && name != u"content-length"
                && name != u"transfer-encoding");
        if (side == HeaderSide::request)
            require(name != u"cookie" && name != u"authorization" && name != u"host");
        else
            require(name != u"set-cookie");
        // A line break inside a value could start a second header once the headers are written out
        // as lines.
        require(it.value().size() <= 8192 && !it.value().contains(u'\n') && !it.value().contains(u'\r'));
    }
}

void checkPath(const QString &path)
{
    if (!isConsolePath(path))
        return;
    // The slash in the prefix matters: "/head/x" passes, while "/header" would abort if
    // isConsolePath accepted it.
    require(path.size() <= 2048 && (path == u"/head" || path.startsWith(u"/head/")));
    // For example, "/head/a/../b" splits into an empty segment, "head", "a", ".." and "b", and the
    // fourth one aborts.
    for (const QString &segment : path.split(u'/'))
        require(segment != u"." && segment != u".." && segment.compare(u"%2e%2e", Qt::CaseInsensitive) != 0);
}

void checkHeaderLines(const QString &text)
{
    RawHeaders headers;
    // A line "Accept:a" gives the name "Accept" with the one value "a", and a 0x1f character in
    // the rest splits it into several values. Lines without a colon are skipped, but a leading
    // colon gives an empty name, which passableHeaders must not let through.
    for (const QString &line : text.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon >= 0)
            headers.append(qMakePair(line.left(colon), line.mid(colon + 1).split(u'\x1f')));
    }
    checkHeaders(passableHeaders(headers, HeaderSide::request), HeaderSide::request);
    checkHeaders(passableHeaders(headers, HeaderSide::response), HeaderSide::response);
}

void checkAnswer(std::string_view text)
{
    json::Json answer;
    try {
        answer = json::parse(text);
    } catch (const FormatError &) {
        return;
    }
    // The limits are checked only on an answer that fromResult accepts. A body of exactly
    // maxBodyBytes still passes.
    try {
        const ConsoleResponse response = ConsoleResponse::fromResult(answer);
        require(response.status >= 100 && response.status <= 599);
        require(response.body.size() <= ConsoleResponse::maxBodyBytes);
        checkHeaders(response.headers, HeaderSide::response);
    } catch (const FormatError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    checkPath(text);
    checkHeaderLines(text);
    // The answer gets the raw bytes, because fromUtf8 replaces invalid sequences and would keep
    // them from the JSON parser.
    checkAnswer(bytes);
    return 0;
}
