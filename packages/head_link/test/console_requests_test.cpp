/*
 * Checks what may pass to and from the Head's console: which paths are accepted, which headers
 * survive in each direction, how a request becomes JSON arguments and how a JSON answer is read
 * back. Most tests feed a table of inputs to one function and compare whole results, so an extra
 * header or key fails as surely as a missing one. Limits are tried on both sides of the boundary.
 * The tests share no state, and expectRefused pins the exact message of a refused answer.
 */
#include "head_link/console_requests.h"

#include "sync/bytes.h"
#include "sync/errors.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

TEST(ConsolePath, OnlyTheConsoleAndNothingThatClimbsOut)
{
    // The prefix "/head/" is 6 characters, so this path is exactly 2048 long and passes; the case
    // that appends one more character has 2049 and fails.
    const QString longest = QStringLiteral("/head/") + QString(2048 - 6, u'a');
    struct Case {
        QString path;
        bool passes;
    };
    // Escapes are judged by what they decode to: "%2e%2e." becomes "...", an ordinary name, while
    // "%2e%2e" becomes ".." and fails. An escaped slash or backslash fails because decoding it
    // would add a separator, and escaped bytes must form valid UTF-8. A character such as the euro
    // sign passes only in its escaped form, as the raw accented letter below shows.
    const std::vector<Case> cases = {
        {"/head", true},
        {"/head/", true},
        {"/head/api/x", true},
        {"/head//x", true},
        {"/head/a;b=c,d@e~f", true},
        {"/head/a%20b", true},
        {"/head/%E2%82%AC", true},
        {"/head/%2e%2e.", true},
        {longest, true},
        {longest + u'a', false},
        {"", false},
        {"head", false},
        {"/Head", false},
        {"/headx", false},
        {"/api/head/x", false},
        {"/head/..", false},
        {"/head/.", false},
        {"/head/../a", false},
        {"/head/./a", false},
        {"/head/%2e%2e/x", false},
        {"/head/%2E/x", false},
        {"/head/a%2Fb", false},
        {"/head/a%2fb", false},
        {"/head/a%5Cb", false},
        {"/head/%zz", false},
        {"/head/%2", false},
        {"/head/x%", false},
        {"/head/%C0%AE%C0%AE/x", false}, // overlong dots
        {"/head/%ED%A0%80", false},      // a surrogate
        {"/head/%FF", false},
        {"/head/%E2%82", false},         // cut short
        {"/head/a b", false},
        {"/head/a?b", false},
        {"/head/a#b", false},
        {"/head/a\\b", false},
        {"/head/a\"b", false},
        {"/head/<x>", false},
        {"/head/\u00e9", false},
        {"/head/a\tb", false},
        {"/head/a\x7f", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isConsolePath(c.path), c.passes) << qPrintable(c.path.left(80));
}

TEST(PassableHeaders, ConnectionListedAndHopByHopHeadersNeverPass)
{
    // X-TRACE is dropped only because Connection lists it, which needs the list split at commas,
    // trimmed and compared without regard to case. The empty items after "Keep-Alive" must do no
    // harm. Transfer-Encoding, Upgrade and TE are not listed, so they must be dropped by their own
    // names.
    const RawHeaders headers = {{"Connection", {"close, X-Trace", " Keep-Alive ,,"}},
                                {"X-TRACE", {"1"}},
                                {"keep-alive", {"timeout=5"}},
                                {"Transfer-Encoding", {"chunked"}},
                                {"Upgrade", {"websocket"}},
                                {"TE", {"trailers"}},
                                {"Accept", {"text/html"}}};
    const ConsoleHeaders expected = {{"accept", "text/html"}};
    EXPECT_EQ(passableHeaders(headers, HeaderSide::request), expected);
    EXPECT_EQ(passableHeaders(headers, HeaderSide::response), expected);
}

TEST(PassableHeaders, EachSideDropsItsCredentials)
{
    // One list serves both directions, so each expectation shows what the other side drops.
    // Content-Length and the names starting with "x-head-" pass on neither side, in whatever
    // letter case they come.
    const RawHeaders headers = {{"Cookie", {"s=1"}},          {"Host", {"127.0.0.1"}},
                                {"X-Head-User", {"owner"}},   {"Authorization", {"Bearer x"}},
                                {"Expect", {"100-continue"}}, {"Content-Length", {"3"}},
                                {"Set-Cookie", {"s=2"}},      {"Set-Cookie2", {"s=3"}},
                                {"Location", {"/head/x"}},    {"x-head-trace", {"1"}}};
    // A request loses the cookie, host, authorization and expect headers, but Set-Cookie passes
    // here because only the response side drops it.
    EXPECT_EQ(passableHeaders(headers, HeaderSide::request),
              (ConsoleHeaders{{"location", "/head/x"}, {"set-cookie", "s=2"}, {"set-cookie2", "s=3"}}));
    EXPECT_EQ(passableHeaders(headers, HeaderSide::response),
              (ConsoleHeaders{{"location", "/head/x"},
                              {"cookie", "s=1"},
                              {"host", "127.0.0.1"},
                              {"authorization", "Bearer x"},
                              {"expect", "100-continue"}}));
}

TEST(PassableHeaders, NamesAndValuesWithinTheirLimits)
{
    struct Case {
        const char *name;
        RawHeaders headers;
        ConsoleHeaders expected;
    };
    const QString v8192(8192, u'v');
    // Two of these joined by ", " make 4095 + 2 + 4095 = 8192 characters, exactly the limit. In
    // the case over the limit the values give 4095 + 2 + 4096 + 2 + 1 = 8196, though each value
    // alone would pass.
    const QString half(4095, u'v');
    const QString name128(128, u'n');
    // A header that breaks a limit is left out whole rather than shortened or cleaned, hence the
    // empty expectations. A header with no values is different: it stays, with empty text.
    const std::vector<Case> cases = {
        {"8192 characters pass", {{"A", {v8192}}}, {{"a", v8192}}},
        {"8193 do not", {{"A", {v8192 + u'v'}}}, {}},
        {"the joined text counts", {{"A", {half, half}}}, {{"a", half + ", " + half}}},
        {"joined over the limit", {{"A", {half, half + u'v', u"v"_qs}}}, {}},
        {"tab passes", {{"A", {"x\ty"}}}, {{"a", "x\ty"}}},
        {"line feed does not", {{"A", {"x\ny"}}}, {}},
        {"carriage return does not", {{"A", {"x\ry"}}}, {}},
        {"DEL does not", {{"A", {"x\x7fy"}}}, {}},
        {"non-ASCII text passes", {{"A", {"caf\u00e9"}}}, {{"a", "caf\u00e9"}}},
        {"128-character name", {{name128, {"1"}}}, {{name128, "1"}}},
        {"129-character name", {{name128 + u'n', {"1"}}}, {}},
        {"bad names", {{"", {"1"}}, {"Bad Name", {"1"}}, {"a:b", {"1"}}, {"\u00e9", {"1"}}}, {}},
        {"token punctuation", {{"X-A!#$%&'*+.^_`|~9", {"1"}}}, {{"x-a!#$%&'*+.^_`|~9", "1"}}},
        {"a later header of the same name replaces", {{"Accept", {"a"}}, {"ACCEPT", {"b"}}}, {{"accept", "b"}}},
        {"no values", {{"A", {}}}, {{"a", ""}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(passableHeaders(c.headers, HeaderSide::request), c.expected) << c.name;
}

TEST(PassableHeaders, StopsAtSixtyFourNames)
{
    RawHeaders headers;
    // Padding to two digits gives h01 to h65, one name more than the limit.
    for (int i = 1; i <= 65; ++i)
        headers.append(qMakePair(QStringLiteral("h%1").arg(i, 2, 10, QChar(u'0')), QStringList{"v"}));
    // This repeats a name already taken, but comes after the limit is reached. Below the limit a
    // later header replaces an earlier one; here h01 must keep "v", so reading ends at the limit
    // instead of merely refusing new names.
    headers.append(qMakePair(QStringLiteral("H01"), QStringList{"later"}));
    const ConsoleHeaders passed = passableHeaders(headers, HeaderSide::response);
    EXPECT_EQ(passed.size(), 64);
    EXPECT_TRUE(passed.contains("h64"));
    EXPECT_FALSE(passed.contains("h65"));
    EXPECT_EQ(passed.value("h01"), "v");
}

TEST(ConsoleRequest, ArgumentsLeaveOutWhatIsEmpty)
{
    // Empty query and empty body are left out, while headers stay even when there are none, as the
    // empty object in the second request shows.
    ConsoleRequest request{"GET", "/head/api", "", {{"accept", "text/html"}}, {}};
    EXPECT_EQ(request.toArgs(), nlohmann::json({{"method", "GET"},
                                                {"path", "/head/api"},
                                                {"headers", {{"accept", "text/html"}}}}));
    // The bytes fb ff 00 split into the 6-bit values 62, 63, 60 and 0, which are "+/8A" in
    // standard base64. The URL-safe alphabet would give "-_8A", so these bytes tell the two apart.
    request = {"POST", "/head/api", "a=1&b=2", {}, QByteArray::fromHex("fbff00")};
    EXPECT_EQ(request.toArgs(), nlohmann::json({{"method", "POST"},
                                                {"path", "/head/api"},
                                                {"query", "a=1&b=2"},
                                                {"headers", nlohmann::json::object()},
                                                {"body", "+/8A"}}));
}

void expectRefused(const nlohmann::json &answer, const std::string &message)
{
    // Fails both when nothing is thrown and when the message differs; an exception of another type
    // escapes and fails the calling test. Output is cut to 100 characters because some answers
    // carry a body of over eleven million.
    try {
        ConsoleResponse::fromResult(answer);
        ADD_FAILURE() << "accepted " << answer.dump().substr(0, 100);
    } catch (const FormatError &error) {
        EXPECT_EQ(error.message(), message) << answer.dump().substr(0, 100);
    }
}

TEST(ConsoleResponse, AnswerChecks)
{
    // The status must be a JSON integer from 100 to 599: the text "200" and the floating-point
    // 200.0 are refused as firmly as 99 and 600.
    for (const nlohmann::json &answer :
         {nlohmann::json({{"status", 600}}), nlohmann::json({{"status", 99}}), nlohmann::json({{"status", "200"}}),
          nlohmann::json({{"status", 200.0}}), nlohmann::json({{"status", nullptr}}), nlohmann::json::object(),
          nlohmann::json::array({200}), nlohmann::json("200"), nlohmann::json()})
        expectRefused(answer, "Not an answer from the console");
    expectRefused({{"status", 200}, {"headers", "x"}}, "Expected headers");
    expectRefused({{"status", 200}, {"headers", nlohmann::json::array()}}, "Expected headers");
    expectRefused({{"status", 200}, {"body", 5}}, "Expected a body");
    expectRefused({{"status", 200}, {"body", nlohmann::json::array()}}, "Expected a body");
    // "aGk" is "hi" without its padding. The padded "aGk=" is accepted further down, so the
    // missing "=" alone causes the refusal.
    EXPECT_THROW(ConsoleResponse::fromResult({{"status", 200}, {"body", "aGk"}}), FormatError);

    for (const int status : {100, 204, 599}) {
        const ConsoleResponse empty = ConsoleResponse::fromResult({{"status", status}});
        EXPECT_EQ(empty.status, status);
        EXPECT_TRUE(empty.headers.isEmpty());
        EXPECT_TRUE(empty.body.isEmpty());
    }
    // An explicit null counts as an absent field, unlike the wrong types refused above.
    const ConsoleResponse nulls =
        ConsoleResponse::fromResult({{"status", 204}, {"headers", nullptr}, {"body", nullptr}});
    EXPECT_TRUE(nulls.headers.isEmpty());
    EXPECT_TRUE(nulls.body.isEmpty());

    // Only Location survives, under its lower-case name: Set-Cookie and Content-Length are dropped
    // as on the response side of passableHeaders, and X-Count because its value is a number, not
    // text.
    const ConsoleResponse page = ConsoleResponse::fromResult(
        {{"status", 302},
         {"headers", {{"Location", "/head/x"}, {"Set-Cookie", "s=1"}, {"X-Count", 5}, {"Content-Length", "2"}}},
         {"body", "aGk="}});
    EXPECT_EQ(page.status, 302);
    EXPECT_EQ(page.headers, (ConsoleHeaders{{"location", "/head/x"}}));
    EXPECT_EQ(page.body, "hi");
}

TEST(ConsoleResponse, BodySizeLimits)
{
    // The limit is 8388608 bytes. Base64 turns every 3 bytes, or part of 3, into 4 characters:
    // 2796203 groups make 11184812, with one "=" at the end.
    const QByteArray largest(ConsoleResponse::maxBodyBytes, '\x01');
    const std::string largestText = bytes::toStdString(bytes::toBase64(largest));
    ASSERT_EQ(largestText.size(), 11184812u);
    EXPECT_EQ(ConsoleResponse::fromResult({{"status", 200}, {"body", largestText}}).body, largest);

    // One byte more still fits the text limit (no padding) but not the byte limit.
    const std::string oneMore = bytes::toStdString(bytes::toBase64(largest + '\x01'));
    ASSERT_EQ(oneMore.size(), 11184812u);
    expectRefused({{"status", 200}, {"body", oneMore}}, "The body is too large");
    // One character over the text limit. The length is no multiple of 4 either, yet the size
    // message is expected, so the length check has to come before decoding.
    expectRefused({{"status", 200}, {"body", std::string(11184813, 'A')}}, "The body is too large");
}

} // namespace
} // namespace kuvra
