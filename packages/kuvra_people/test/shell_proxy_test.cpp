/*
 * Tests ShellProxy from the outside, mostly by writing raw HTTP/1.1 text to its loopback port and
 * comparing the bytes that come back. ProxyRig puts a replaceable function in the Head's place and
 * records each request that gets through, so a test can tell a refusal by the proxy from an answer
 * by the Head; the last test uses a real link instead. Client sockets and proxy share the test's
 * event loop, so waits go through spinUntil or runTask, as a blocking wait would stall the proxy
 * too. The proxy's deadlines follow a manual clock that tests advance, while the socket waits run
 * on real time.
 */
#include "kuvra_people/shell/shell_proxy.h"

#include "people_rig.h"

#include "core/i18n/language.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "sync/shared_result.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryFile>

namespace kuvra {
namespace {

using people_test::Json;
using people_test::PeopleRig;
using testing::CallAnswer;
using testing::ReceivedCall;
using testing::runTask;
using testing::spinUntil;

// One raw exchange on a fresh connection: the request as given, then everything the proxy
// writes until it closes the connection or stops writing for a moment.
QByteArray exchange(quint16 port, const QByteArray &request, std::chrono::milliseconds quiet = std::chrono::milliseconds(1500))
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(request);
    QByteArray answer;
    // Quiet is measured from the last bytes received, not from the start, so a long answer isn't
    // cut off as long as it keeps coming. This is real time; the proxy's manual clock has no part
    // in it.
    auto last = std::chrono::steady_clock::now();
    spinUntil([&] {
        if (socket.bytesAvailable() > 0) {
            answer += socket.readAll();
            last = std::chrono::steady_clock::now();
        }
        return socket.state() == QAbstractSocket::UnconnectedState || std::chrono::steady_clock::now() - last > quiet;
    });
    // Picks up anything that arrived after the last read inside the loop.
    answer += socket.readAll();
    return answer;
}

int statusOf(const QByteArray &answer)
{
    // "HTTP/1.1 " takes up positions 0 to 8, so the code is the three characters from 9: "HTTP/1.1
    // 403 Forbidden" gives 403. An empty answer gives 0, which matches no expected status.
    return answer.mid(9, 3).toInt();
}

QByteArray bodyOf(const QByteArray &answer)
{
    // Returns the body as it stood on the wire, without undoing any transfer coding. The header
    // block must be complete: without a blank line indexOf gives -1 and the result would start at
    // position 3 of the text.
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

QByteArray headerOf(const QByteArray &answer, const QByteArray &name)
{
    for (const QByteArray &line : answer.left(answer.indexOf("\r\n\r\n")).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// A proxy whose carrier answers as the test says and records what it was given.
struct ProxyRig {
    // The clock, changes, carried and head are declared before the proxy and so are destroyed
    // after it, which matters because the proxy keeps a pointer to the clock and callbacks that
    // use the others.
    testing::ManualClock clock;
    Broadcast<QSet<QString>> changes;
    std::vector<ConsoleRequest> carried;
    // Tests replace this to choose the answer, and it may throw to play a failing call. It is
    // looked up at each request, so it can change while the proxy runs.
    std::function<ConsoleResponse(const ConsoleRequest &)> head = [](const ConsoleRequest &) {
        return ConsoleResponse{200, {{"content-type", "text/html"}}, "<p>console</p>"};
    };
    std::shared_ptr<ShellProxy> proxy;

    ProxyRig()
    {
        ShellProxy::Options options;
        options.clock = &clock;
        // Both callbacks capture this, so a rig has to stay where it was built for as long as its
        // proxy lives.
        proxy = runTask(ShellProxy::start(
            [this](ConsoleRequest request) -> QCoro::Task<ConsoleResponse> {
                // Recorded before head runs, so a request counts as carried even when head throws.
                carried.push_back(request);
                co_return head(request);
            },
            [this] { return changes.listen(); }, QStringLiteral("Try again"), options));
    }

    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(proxy->port()); }
    QByteArray cookie() const { return "kuvra_shell=" + proxy->secret().toLatin1(); }

    QByteArray request(const QByteArray &method, const QByteArray &target, const QByteArray &extra = {},
                       const QByteArray &body = {})
    {
        // "Connection: close" lets exchange() end as soon as the proxy hangs up instead of waiting
        // out the quiet time. Each line in extra must bring its own "\r\n".
        QByteArray text = method + " " + target + " HTTP/1.1\r\nHost: " + host() + "\r\nCookie: " + cookie()
                          + "\r\nConnection: close\r\n" + extra;
        // The length is added only for a body given here. With an empty body the caller can put
        // framing of its own in extra, such as a declared length with nothing behind it or a
        // chunked body appended later.
        if (!body.isEmpty())
            text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        return text + "\r\n" + body;
    }

    QByteArray send(const QByteArray &raw) { return exchange(proxy->port(), raw); }
};

TEST(ShellProxy, SecretIsFreshPerStartAndOriginIsTheBoundPort)
{
    ProxyRig a;
    ProxyRig b;
    // 43 characters is the length of 32 bytes in base64 without padding: 256 bits at 6 bits a
    // character make 42.67, rounded up. The next line checks that the padding is really left off.
    EXPECT_EQ(a.proxy->secret().size(), 43);
    EXPECT_FALSE(a.proxy->secret().contains(u'='));
    EXPECT_NE(a.proxy->secret(), b.proxy->secret());
    EXPECT_EQ(a.proxy->origin().toString(), QStringLiteral("http://127.0.0.1:%1").arg(a.proxy->port()));
}

TEST(ShellProxy, RequestsAreCheckedInOrder)
{
    ProxyRig rig;
    const QByteArray host = rig.host();
    // A valid port that surely differs from the proxy's: one lower, or 2 when the proxy is on port
    // 1, since 0 would not do.
    const QByteArray other = "127.0.0.1:" + QByteArray::number(rig.proxy->port() == 1 ? 2 : rig.proxy->port() - 1);
    const QByteArray cookie = rig.cookie();
    // One character too many and one too few: a comparison that stopped at the shorter of the two
    // values would let one of them pass.
    const QByteArray longer = cookie + "x";
    const QByteArray shorter = cookie.chopped(1);
    struct Case {
        const char *name;
        QByteArray raw;
        int status;
        QByteArray body;
        bool carried;
    };
    // An empty host or cookie leaves the whole header out instead of sending it without a value,
    // which is what the "no host" and "no cookie" rows need.
    auto raw = [](const QByteArray &line, const QByteArray &hostValue, const QByteArray &cookies,
                  const QByteArray &extra = {}) {
        QByteArray text = line + " HTTP/1.1\r\n";
        if (!hostValue.isEmpty())
            text += "Host: " + hostValue + "\r\n";
        if (!cookies.isEmpty())
            text += "Cookie: " + cookies + "\r\n";
        return text + "Connection: close\r\n" + extra + "\r\n";
    };
    // "q=" and 8190 letters make exactly 8192 bytes, and one more letter makes 8193. The limit
    // applies to the query without its question mark, as the 8192 row passes with one in front.
    const QByteArray query8192 = QByteArray(8192 - 2, 'a').prepend("q=");
    const QByteArray query8193 = query8192 + "b";
    // Each refused row has one thing wrong, so its status points to the check that stopped it. One
    // right cookie among several is enough, in either order or in a second header, but a cookie
    // header that doesn't parse is refused even though the right cookie is in it. A POST to the
    // changes path is carried like any other request, while a GET there opens an event stream.
    const std::vector<Case> cases = {
        {"own host and cookie", raw("GET /head/", host, cookie), 200, "<p>console</p>", true},
        {"localhost", raw("GET /head/", "localhost:" + QByteArray::number(rig.proxy->port()), cookie), 403, "Forbidden", false},
        {"another port", raw("GET /head/", other, cookie), 403, "Forbidden", false},
        {"no port", raw("GET /head/", "127.0.0.1", cookie), 403, "Forbidden", false},
        {"no host", raw("GET /head/", {}, cookie), 403, "Forbidden", false},
        {"no cookie", raw("GET /head/", host, {}), 403, "Forbidden", false},
        {"longer secret", raw("GET /head/", host, longer), 403, "Forbidden", false},
        {"shorter secret", raw("GET /head/", host, shorter), 403, "Forbidden", false},
        {"wrong then right", raw("GET /head/", host, "kuvra_shell=nope; " + cookie), 200, "<p>console</p>", true},
        {"right then wrong", raw("GET /head/", host, cookie + "; kuvra_shell=nope"), 200, "<p>console</p>", true},
        {"two cookie headers", raw("GET /head/", host, "a=b", "Cookie: " + cookie + "\r\n"), 200, "<p>console</p>", true},
        {"unparsable cookies", raw("GET /head/", host, cookie + "; junk"), 403, "Forbidden", false},
        {"outside the console", raw("GET /admin", host, cookie), 404, "Not found", false},
        {"dot dot", raw("GET /head/../x", host, cookie), 404, "Not found", false},
        {"encoded dot dot", raw("GET /head/%2e%2e/x", host, cookie), 404, "Not found", false},
        {"trace", raw("TRACE /head/", host, cookie), 405, "Method not allowed", false},
        {"query of 8192", raw("GET /head/x?" + query8192, host, cookie), 200, "<p>console</p>", true},
        {"query of 8193", raw("GET /head/x?" + query8193, host, cookie), 414, "Too long", false},
        {"post to changes", raw("POST /head/api/changes", host, cookie, "Content-Length: 2\r\n") + "{}", 200, "<p>console</p>", true},
    };
    for (const Case &c : cases) {
        // All rows share one rig, so the record is emptied for the count below to belong to this
        // row alone.
        rig.carried.clear();
        const QByteArray answer = rig.send(c.raw);
        EXPECT_EQ(statusOf(answer), c.status) << c.name;
        EXPECT_EQ(bodyOf(answer), c.body) << c.name;
        EXPECT_EQ(rig.carried.size(), c.carried ? 1u : 0u) << c.name;
        // Only the proxy's own refusals are plain text; the rows with 200 have the Head's content
        // type.
        if (c.status != 200) {
            EXPECT_EQ(headerOf(answer, "content-type"), "text/plain; charset=utf-8") << c.name;
        }
    }
}

TEST(ShellProxy, CarriesTheRequestAndFiltersHeaders)
{
    ProxyRig rig;
    // request() adds the Host and Cookie headers itself, so together with the Authorization line
    // this request has all three headers that must not reach the Head.
    const QByteArray answer = rig.send(rig.request("PUT", "/head/api/items/7?x=%20y",
                                                   "Accept: text/html\r\nAuthorization: Basic eA==\r\nX-Thing: 1\r\n",
                                                   "{\"a\":1}"));
    EXPECT_EQ(statusOf(answer), 200);
    ASSERT_EQ(rig.carried.size(), 1u);
    const ConsoleRequest &request = rig.carried.front();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.path, "/head/api/items/7");
    // The query is handed on as it was written, with "%20" still encoded.
    EXPECT_EQ(request.query, "x=%20y");
    EXPECT_EQ(request.body, "{\"a\":1}");
    EXPECT_EQ(request.headers.value("accept"), "text/html");
    EXPECT_EQ(request.headers.value("x-thing"), "1");
    // The cookie holds the proxy's own secret, which is of use only between the browser and the
    // proxy.
    EXPECT_FALSE(request.headers.contains("cookie"));
    EXPECT_FALSE(request.headers.contains("authorization"));
    EXPECT_FALSE(request.headers.contains("host"));
}

TEST(ShellProxy, BodyLimit)
{
    ProxyRig rig;
    // Answering with the size shows how much of the body arrived without sending it all back.
    rig.head = [](const ConsoleRequest &request) {
        return ConsoleResponse{200, {}, QByteArray::number(request.body.size())};
    };
    // The limit itself is still allowed: 6 * 1024 * 1024 = 6291456 bytes, the number the answer
    // must give.
    const QByteArray limit(ShellProxy::maxBodyBytes, 'b');
    QByteArray answer = rig.send(rig.request("POST", "/head/api/upload", {}, limit));
    EXPECT_EQ(statusOf(answer), 200);
    EXPECT_EQ(bodyOf(answer), "6291456");

    // Declared above the limit: answered at once, before a byte of the body is sent.
    rig.carried.clear();
    // One byte over the limit is declared and no body follows, so an answer can only come from the
    // header; a proxy that waited for the body would send nothing.
    answer = rig.send(rig.request("POST", "/head/api/upload", "Content-Length: 6291457\r\n"));
    EXPECT_EQ(statusOf(answer), 413);
    EXPECT_EQ(bodyOf(answer), "Too large");
    EXPECT_TRUE(rig.carried.empty());

    // Chunked, growing past the limit.
    QByteArray chunked = rig.request("POST", "/head/api/upload", "Transfer-Encoding: chunked\r\n");
    // Seven chunks of 1 MiB come to 7 MiB against a limit of 6. No length is declared, so the
    // proxy can only notice by counting what arrives. Chunk sizes are written in hexadecimal, here
    // "100000".
    const QByteArray chunk(1 << 20, 'c');
    for (int i = 0; i < 7; ++i)
        chunked += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    chunked += "0\r\n\r\n";
    answer = rig.send(chunked);
    EXPECT_EQ(statusOf(answer), 413);
    EXPECT_TRUE(rig.carried.empty());

    // A client that waits for leave to send hears the refusal instead.
    answer = rig.send(rig.request("POST", "/head/api/upload", "Content-Length: 6291457\r\nExpect: 100-continue\r\n"));
    EXPECT_EQ(statusOf(answer), 413);
    // The body is sent along without waiting for leave, so the interim 100 and the final 200
    // arrive one after the other in one answer. That is why the start of the text is compared
    // here: statusOf would read the 100.
    answer = rig.send(rig.request("POST", "/head/api/upload", "Content-Length: 3\r\nExpect: 100-continue\r\n") + "abc");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200")) << answer.left(80).toStdString();
}

TEST(ShellProxy, WritesTheHeadsAnswer)
{
    ProxyRig rig;
    struct Case {
        const char *name;
        ConsoleHeaders headers;
        QByteArray location;
        QByteArray cacheControl;
    };
    const std::vector<Case> cases = {
        {"absolute console location", {{"location", "https://head.example:8443/head/x?y=1#f"}}, "/head/x?y=1", "no-store"},
        {"foreign location", {{"location", "https://elsewhere.example/login"}}, "https://elsewhere.example/login", "no-store"},
        {"relative location", {{"location", "../other"}}, "../other", "no-store"},
        {"the head's cache-control wins", {{"cache-control", "max-age=60"}}, {}, "max-age=60"},
    };
    for (const Case &c : cases) {
        rig.head = [&](const ConsoleRequest &) { return ConsoleResponse{302, c.headers, "moved"}; };
        const QByteArray answer = rig.send(rig.request("GET", "/head/"));
        EXPECT_EQ(statusOf(answer), 302) << c.name;
        EXPECT_EQ(headerOf(answer, "location"), c.location) << c.name;
        EXPECT_EQ(headerOf(answer, "cache-control"), c.cacheControl) << c.name;
        // The Head gave no length; the proxy works it out from the five bytes of "moved".
        EXPECT_EQ(headerOf(answer, "content-length"), "5") << c.name;
        EXPECT_EQ(bodyOf(answer), "moved") << c.name;
    }

    // No body on HEAD, 204 and 304; nothing but the status line, the Head's headers and framing.
    rig.head = [](const ConsoleRequest &) { return ConsoleResponse{200, {{"etag", "\"1\""}}, "hello"}; };
    QByteArray answer = rig.send(rig.request("HEAD", "/head/"));
    // HEAD still announces the length that a GET would have had, though no body follows.
    EXPECT_EQ(headerOf(answer, "content-length"), "5");
    EXPECT_EQ(bodyOf(answer), "");
    EXPECT_EQ(headerOf(answer, "server"), "");
    EXPECT_EQ(headerOf(answer, "date"), "");
    // These two statuses have no body in HTTP, so the proxy has to drop the one the Head sent. On
    // a kept connection, stray bytes would be taken for the start of the next answer.
    for (int status : {204, 304}) {
        rig.head = [status](const ConsoleRequest &) { return ConsoleResponse{status, {}, "ignored"}; };
        answer = rig.send(rig.request("GET", "/head/"));
        EXPECT_EQ(statusOf(answer), status);
        EXPECT_EQ(bodyOf(answer), "");
    }
}

TEST(ShellProxy, KeepsTheConnectionForTheNextRequest)
{
    ProxyRig rig;
    // Both requests go out in a single write, so the second is already waiting while the first is
    // being answered. Neither asks for the connection to be closed.
    QByteArray two;
    for (const char *path : {"/head/a", "/head/b"}) {
        two += "GET " + QByteArray(path) + " HTTP/1.1\r\nHost: " + rig.host() + "\r\nCookie: " + rig.cookie()
               + "\r\n\r\n";
    }
    // The proxy keeps the connection open, so the exchange ends by quiet and not by a close; the
    // shorter time keeps the test quick.
    const QByteArray answer = exchange(rig.proxy->port(), two, std::chrono::milliseconds(500));
    EXPECT_EQ(answer.count("HTTP/1.1 200 OK"), 2);
    ASSERT_EQ(rig.carried.size(), 2u);
    EXPECT_EQ(rig.carried[1].path, "/head/b");
}

TEST(ShellProxy, Refusals)
{
    // The page for an unreachable Head reloads itself every 10 seconds. The page for a refusal, in
    // the last row below, has no refresh, because asking again by itself would not change the
    // answer.
    const QString html503 = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
        "content=\"width=device-width,initial-scale=1\"><meta http-equiv=\"refresh\" content=\"10\">"
        "<title>Kuvra</title></head><body style=\"font-family:sans-serif;margin:24px;line-height:1.5\">"
        "<p>Can't reach the head. Try again when this phone is connected to the head.</p>"
        "<p><a href=\"\" style=\"font-weight:600\">Try again</a></p></body></html>");
    struct Case {
        const char *name;
        std::function<void()> fail;
        const char *path;
        int status;
        QByteArray type;
        QString body;
    };
    // Paths under /head/api/ get a JSON error and other paths a page. A refusal passes on the
    // Head's message, as it stands in JSON and escaped in HTML, where "&" becomes "&amp;". The
    // texts "x", "Later" and "boom" stay out of the answer, and a malformed answer or an
    // unexpected exception ends as the same 503 as a Head that can't be reached.
    const std::vector<Case> cases = {
        {"forbidden api", [] { throw CallFailed("forbidden", "Owners only <b>"); }, "/head/api/x", 403,
         "application/json; charset=utf-8",
         R"({"error":{"kind":"Forbidden","code":"FORBIDDEN","message":"The head refused: Owners only <b>"}})"},
        {"unknown api", [] { throw CallFailed("unknown", "No such call"); }, "/head/api/x", 404,
         "application/json; charset=utf-8",
         R"({"error":{"kind":"NotFound","code":"NOT_FOUND","message":"This head doesn't serve a back office."}})"},
        {"invalid api", [] { throw CallFailed("invalid", "Bad"); }, "/head/api/x", 400,
         "application/json; charset=utf-8",
         R"({"error":{"kind":"Validation","code":"INVALID","message":"The head refused: Bad"}})"},
        {"unavailable api", [] { throw CallFailed("unavailable", "x"); }, "/head/api/x", 503,
         "application/json; charset=utf-8",
         R"({"error":{"kind":"Infrastructure","code":"HEAD_UNAVAILABLE","message":"The back office on the head isn't running yet. Try again in a moment."}})"},
        {"malformed answer", [] { throw FormatError("Not an answer from the console"); }, "/head/api/x", 503,
         "application/json; charset=utf-8",
         R"({"error":{"kind":"Infrastructure","code":"HEAD_UNAVAILABLE","message":"Can't reach the head. Try again when this phone is connected to the head."}})"},
        {"pending page", [] { throw CallFailed("pending", "Later"); }, "/head/", 503, "text/html; charset=utf-8", html503},
        {"other failure page", [] { throw std::runtime_error("boom"); }, "/head/", 503, "text/html; charset=utf-8", html503},
        {"forbidden page", [] { throw CallFailed("forbidden", "Owners & co"); }, "/head/", 403, "text/html; charset=utf-8",
         QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                        "content=\"width=device-width,initial-scale=1\"><title>Kuvra</title></head>"
                        "<body style=\"font-family:sans-serif;margin:24px;line-height:1.5\">"
                        "<p>The head refused: Owners &amp; co</p>"
                        "<p><a href=\"\" style=\"font-weight:600\">Try again</a></p></body></html>")},
    };
    // The expected texts are English, and the language is shared by the whole process, so the
    // previous one is kept to be put back at the end.
    const Language before = appLanguage();
    setAppLanguage(Language::english);
    ProxyRig rig;
    for (const Case &c : cases) {
        rig.head = [&](const ConsoleRequest &) -> ConsoleResponse {
            c.fail();
            // Every fail above throws, so this is not reached; it only gives the lambda its return
            // value.
            return {};
        };
        const QByteArray answer = rig.send(rig.request("GET", c.path));
        EXPECT_EQ(statusOf(answer), c.status) << c.name;
        EXPECT_EQ(headerOf(answer, "content-type"), c.type) << c.name;
        EXPECT_EQ(headerOf(answer, "cache-control"), "no-store") << c.name;
        EXPECT_EQ(QString::fromUtf8(bodyOf(answer)), c.body) << c.name;
    }
    // The same running proxy now answers in Indonesian, so messages are put into words at each
    // request and not fixed when the proxy starts.
    setAppLanguage(Language::indonesian);
    rig.head = [](const ConsoleRequest &) -> ConsoleResponse { throw CallFailed("unknown", "x"); };
    EXPECT_EQ(QString::fromUtf8(bodyOf(rig.send(rig.request("GET", "/head/api/x")))),
              R"({"error":{"kind":"NotFound","code":"NOT_FOUND","message":"Kepala toko ini tidak menyediakan back office."}})");
    setAppLanguage(before);
}

TEST(ShellProxy, PagesAndNavigation)
{
    ProxyRig rig;
    const QString origin = rig.proxy->origin().toString();
    EXPECT_EQ(rig.proxy->page("/head/").toString(), origin + "/head/");
    EXPECT_EQ(rig.proxy->page("/head/orders?id=4").toString(), origin + "/head/orders?id=4");
    // In turn: a full address, an address without a scheme that names another host, a fragment in
    // place of a path, a path outside the console, and one that leaves it through "..".
    for (const char *bad : {"http://127.0.0.1/head/", "//evil/head/", "/head#top", "/other", "/head/../x"}) {
        // Returning at all is the failure here. The error must also name the argument at fault, so
        // its message and argument are both checked.
        try {
            rig.proxy->page(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.message(), "Not a console page") << bad;
            EXPECT_EQ(error.argument(), "path") << bad;
        }
    }

    const QUrl own(origin + "/head/x");
    EXPECT_TRUE(rig.proxy->isOwn(own));
    EXPECT_FALSE(rig.proxy->isOwn(QUrl()));
    EXPECT_FALSE(rig.proxy->isOwn(QUrl(QStringLiteral("https://127.0.0.1:%1/head/").arg(rig.proxy->port()))));
    EXPECT_FALSE(rig.proxy->isOwn(QUrl(QStringLiteral("http://localhost:%1/head/").arg(rig.proxy->port()))));
    struct Case {
        QString url;
        bool main;
        bool sub;
    };
    // The flags stand for the main frame and for a frame inside the page. The two about: addresses
    // may load only in an inner frame and must match exactly, so "about:blank#x" is refused in
    // both.
    for (const Case &c : std::vector<Case>{{own.toString(), true, true},
                                           {"about:blank", false, true},
                                           {"about:srcdoc", false, true},
                                           {"about:blank#x", false, false},
                                           {"https://example.com/", false, false},
                                           {"javascript:alert(1)", false, false}}) {
        EXPECT_EQ(rig.proxy->mayLoad(QUrl(c.url), true), c.main) << qPrintable(c.url);
        EXPECT_EQ(rig.proxy->mayLoad(QUrl(c.url), false), c.sub) << qPrintable(c.url);
    }
}

// An open event stream on a raw socket.
struct Stream {
    QTcpSocket socket;
    // Everything received since the stream opened, headers included; nothing is taken out again.
    QByteArray text;

    Stream(quint16 port, const QByteArray &host, const QByteArray &cookie, const QByteArray &target)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Written without waiting for the connection: the socket keeps the bytes and sends them
        // once it is connected.
        socket.write("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nCookie: " + cookie + "\r\n\r\n");
        // Once the headers are complete, the caller can read the status and headers from text
        // straight away.
        EXPECT_TRUE(waitFor("\r\n\r\n"));
    }
    explicit Stream(ProxyRig &rig, const QByteArray &target = "/head/api/changes")
        : Stream(rig.proxy->port(), rig.host(), rig.cookie(), target)
    {
    }

    bool waitFor(const QByteArray &part)
    {
        // Searches all the text so far, so a part that has come once is found at once the next
        // time. To wait for a repeated event, count its occurrences instead.
        return spinUntil([&] {
            text += socket.readAll();
            return text.contains(part);
        }, std::chrono::seconds(5));
    }

    bool waitForClose()
    {
        return spinUntil([&] {
            text += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, std::chrono::seconds(5));
    }
};

TEST(ShellProxy, EventStream)
{
    ProxyRig rig;
    // The query doesn't keep the request from being taken as the event stream, and the stream is
    // the proxy's own work: nothing is carried to the Head.
    Stream stream(rig, "/head/api/changes?since=3");
    EXPECT_EQ(statusOf(stream.text), 200);
    EXPECT_EQ(headerOf(stream.text, "content-type"), "text/event-stream");
    EXPECT_EQ(headerOf(stream.text, "cache-control"), "no-cache");
    EXPECT_EQ(bodyOf(stream.text), "");
    EXPECT_TRUE(rig.carried.empty());
    // A notice published before the proxy listens could be lost, so the stream has to be counted
    // as open first.
    ASSERT_TRUE(spinUntil([&] { return rig.proxy->openStreams() == 1; }));

    rig.changes.publish({"leave", "approval"});
    // Waits for the end of the event, so that the whole of it can be compared. Topics come out
    // sorted: the set is given as leave, approval and has no order of its own, which would make
    // the text vary.
    ASSERT_TRUE(stream.waitFor("leave\"]}\n\n"));
    EXPECT_EQ(bodyOf(stream.text), "event: changed\ndata: {\"topics\":[\"approval\",\"leave\"]}\n\n");
    // An empty set is still announced, with an empty list of topics.
    rig.changes.publish({});
    ASSERT_TRUE(stream.waitFor("[]}\n\n"));
    // A ping is due after 25 seconds on the proxy's clock. The first must have arrived before the
    // clock moves again, so that two steps make two pings.
    rig.clock.advance(std::chrono::seconds(25));
    ASSERT_TRUE(stream.waitFor("event: ping\ndata: {}\n\n"));
    rig.clock.advance(std::chrono::seconds(25));
    // waitFor would be satisfied by the first ping, which is still in the text, so the pings are
    // counted.
    ASSERT_TRUE(spinUntil([&] {
        stream.text += stream.socket.readAll();
        return stream.text.count("event: ping") == 2;
    }));

    // The page going away ends the stream.
    stream.socket.abort();
    EXPECT_TRUE(spinUntil([&] { return rig.proxy->openStreams() == 0; }));
}

TEST(ShellProxy, ClosingEndsStreamsThenTheServer)
{
    ProxyRig rig;
    Stream first(rig);
    Stream second(rig);
    ASSERT_TRUE(spinUntil([&] { return rig.proxy->openStreams() == 2; }));
    runTask(rig.proxy->close());
    // Checked without waiting: when close() has finished, the proxy holds no streams. The clients
    // learn of it only when their sockets next get a turn of the event loop.
    EXPECT_EQ(rig.proxy->openStreams(), 0);
    EXPECT_TRUE(first.waitForClose());
    EXPECT_TRUE(second.waitForClose());
    QTcpSocket late;
    // port() still gives the old number after closing. The socket leaves the unconnected state
    // while it tries, so coming back to it means that the attempt was refused.
    late.connectToHost(QHostAddress::LocalHost, rig.proxy->port());
    EXPECT_TRUE(spinUntil([&] { return late.state() == QAbstractSocket::UnconnectedState; }, std::chrono::seconds(5)));
}

TEST(ShellProxy, ChangesEndingEndsTheStream)
{
    ProxyRig rig;
    Stream stream(rig);
    // The stream ends because its source of notices does; the proxy itself is not closed here.
    rig.changes.finish();
    EXPECT_TRUE(stream.waitForClose());
    EXPECT_EQ(rig.proxy->openStreams(), 0);
}

using Sockets = std::vector<std::unique_ptr<QTcpSocket>>;

std::unique_ptr<QTcpSocket> connectedTo(quint16 port)
{
    // Sockets can't be copied or moved, so they are held by pointer to be kept in a vector.
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(spinUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
    return socket;
}

bool isClosed(const QTcpSocket &socket)
{
    return socket.state() == QAbstractSocket::UnconnectedState;
}

// Takes in whatever the proxy answered, so that the client's own buffer stays empty.
void drain(QTcpSocket &socket)
{
    // Reading from a socket that is no longer open would only produce a Qt warning.
    if (socket.isOpen())
        socket.readAll();
}

// Sends up to 16 MiB of junk while the connection stays open, noting the most the proxy held.
void flood(QTcpSocket &socket, ProxyRig &rig, qint64 &peak)
{
    const QByteArray piece(256 * 1024, 'x');
    for (int i = 0; i < 64 && !isClosed(socket); ++i) {
        // The next piece is written once less than one piece is left unsent, so the junk moves on
        // towards the proxy instead of piling up in this socket. If the proxy stops reading, the
        // wait gives up after two seconds. The proxy's held bytes are sampled throughout, since a
        // peak could be gone by the end.
        socket.write(piece);
        spinUntil([&] {
            peak = std::max(peak, rig.proxy->heldBytes());
            drain(socket);
            return socket.bytesToWrite() < piece.size() || isClosed(socket);
        }, std::chrono::seconds(2));
    }
}

// The attack hands its sockets back so that they stay open while the clock moves. If they were
// destroyed, the connections would end from the client's side and prove nothing about the proxy.
struct HostileClient {
    const char *name;
    // Opens its connections and does its harm, noting the most the proxy held.
    std::function<Sockets(ProxyRig &, qint64 &peak)> attack;
    // How far the proxy's clock moves before every connection must be closed.
    std::chrono::milliseconds wait;
};

TEST(ShellProxy, HostileClientsEndClosedWithBoundedMemory)
{
    // Read only for its timeouts, so the rows below follow the defaults if those change.
    const ShellProxy::Options defaults;
    // The three floods have a wait of zero: the proxy must end those connections without any
    // deadline of its clock being reached. The other rows do nothing more, and are ended by moving
    // the clock by the deadline that applies to them.
    const std::vector<HostileClient> cases = {
        {"a garbage request line, then a flood",
         [](ProxyRig &rig, qint64 &peak) {
             Sockets sockets;
             sockets.push_back(connectedTo(rig.proxy->port()));
             sockets[0]->write("\x01\x02 nonsense\r\n\r\n");
             flood(*sockets[0], rig, peak);
             return sockets;
         },
         {}},
        {"a refused \"Expect: 100-continue\", then a flood",
         [](ProxyRig &rig, qint64 &peak) {
             Sockets sockets;
             sockets.push_back(connectedTo(rig.proxy->port()));
             // The wrong cookie gets the request refused before leave to send is given. The client
             // sends regardless, having announced 1 GiB, so the proxy must neither store that body
             // nor read on to its end.
             sockets[0]->write("POST /head/api/upload HTTP/1.1\r\nHost: " + rig.host()
                               + "\r\nCookie: kuvra_shell=wrong\r\nExpect: 100-continue\r\n"
                                 "Content-Length: 1073741824\r\n\r\n");
             flood(*sockets[0], rig, peak);
             return sockets;
         },
         {}},
        {"a refused request without the cookie, kept alive, then a flood",
         [](ProxyRig &rig, qint64 &peak) {
             Sockets sockets;
             sockets.push_back(connectedTo(rig.proxy->port()));
             // HTTP/1.1 keeps a connection open unless told otherwise, so the junk arrives where a
             // next request could stand.
             sockets[0]->write("GET /head/ HTTP/1.1\r\nHost: " + rig.host() + "\r\n\r\n");
             flood(*sockets[0], rig, peak);
             return sockets;
         },
         {}},
        {"headers that never finish",
         [](ProxyRig &rig, qint64 &) {
             Sockets sockets;
             sockets.push_back(connectedTo(rig.proxy->port()));
             // Ends after one header line without the blank line that would finish the request.
             // The cookie is right, so knowing the secret doesn't spare a client the deadline.
             sockets[0]->write("GET /head/ HTTP/1.1\r\nHost: " + rig.host() + "\r\nCookie: " + rig.cookie() + "\r\n");
             // The proxy must have taken the connection before the clock moves; otherwise its
             // deadline would be counted from the later time and not be reached.
             EXPECT_TRUE(spinUntil([&] { return rig.proxy->openConnections() == 1; }));
             return sockets;
         },
         defaults.headersTimeout},
        {"a kept-alive connection left idle",
         [](ProxyRig &rig, qint64 &) {
             Sockets sockets;
             sockets.push_back(connectedTo(rig.proxy->port()));
             sockets[0]->write("GET /head/ HTTP/1.1\r\nHost: " + rig.host() + "\r\nCookie: " + rig.cookie()
                               + "\r\n\r\n");
             QByteArray answer;
             // The idle time can start only after the answer, so the whole of it is awaited first.
             // The check that follows shows that the proxy did keep the connection open.
             EXPECT_TRUE(spinUntil([&] {
                 answer += sockets[0]->readAll();
                 return answer.endsWith("<p>console</p>");
             }));
             EXPECT_FALSE(isClosed(*sockets[0]));
             return sockets;
         },
         defaults.idleTimeout},
        {"many connections without the cookie",
         [](ProxyRig &rig, qint64 &) {
             Sockets sockets;
             // Eight more than may be open without having shown the cookie, so exactly the first
             // eight have to give way.
             for (int i = 0; i < ShellProxy::maxUnprovenConnections + 8; ++i)
                 sockets.push_back(connectedTo(rig.proxy->port()));
             // The oldest go first; the back office itself still gets through.
             EXPECT_TRUE(spinUntil([&] {
                 return std::all_of(sockets.begin(), sockets.begin() + 8, [](const auto &s) { return isClosed(*s); });
             }));
             EXPECT_FALSE(std::any_of(sockets.begin() + 8, sockets.end(), [](const auto &s) { return isClosed(*s); }));
             EXPECT_EQ(rig.proxy->openConnections(), ShellProxy::maxUnprovenConnections);
             // Sent while the places are all taken: a request with the right cookie must still be
             // answered.
             EXPECT_EQ(statusOf(rig.send(rig.request("GET", "/head/"))), 200);
             return sockets;
         },
         defaults.headersTimeout},
    };
    for (const HostileClient &c : cases) {
        // Puts the row's name on failures inside the attack as well, where c isn't at hand.
        SCOPED_TRACE(c.name);
        ProxyRig rig;
        qint64 peak = 0;
        const Sockets sockets = c.attack(rig, peak);
        rig.clock.advance(c.wait);
        for (const auto &socket : sockets) {
            EXPECT_TRUE(spinUntil([&] {
                peak = std::max(peak, rig.proxy->heldBytes());
                // Reading goes on during the wait, so that unread answers don't fill the client's
                // buffer and hold up the close.
                drain(*socket);
                return isClosed(*socket);
            }, std::chrono::seconds(5)));
        }
        // Connections dropped by a deadline the test moved past go at the next turn of the loop.
        EXPECT_TRUE(spinUntil([&] {
            // Delivers pending deleteLater calls by hand, so that closed connections can go
            // without a return to an outer event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return rig.proxy->openConnections() == 0;
        }, std::chrono::seconds(5)));
        // The floods offer up to 16 MiB each, so a proxy that stored what it was sent would go far
        // past this bound.
        EXPECT_LE(peak, 4 * ShellProxy::readBufferBytes);
    }
}

TEST(ShellProxy, ClosingEndsEveryConnection)
{
    testing::ManualClock clock;
    Broadcast<QSet<QString>> changes;
    // Holds the Head's answer back until the test releases it. ProxyRig doesn't serve here,
    // because its head function has to answer at once.
    SharedResult<void> headAnswers;
    int carried = 0;
    ShellProxy::Options options;
    options.clock = &clock;
    auto proxy = runTask(ShellProxy::start(
        [&](ConsoleRequest) -> QCoro::Task<ConsoleResponse> {
            // Counted before the wait, so the test can tell that the request has reached the Head
            // and is hanging there.
            ++carried;
            auto waiting = headAnswers.wait();
            co_await waiting;
            co_return ConsoleResponse{200, {}, "late"};
        },
        [&] { return changes.listen(); }, QStringLiteral("Try again"), options));
    const QByteArray host = "127.0.0.1:" + QByteArray::number(proxy->port());
    const QByteArray cookie = "kuvra_shell=" + proxy->secret().toLatin1();

    Sockets sockets;
    sockets.push_back(connectedTo(proxy->port())); // silent
    sockets.push_back(connectedTo(proxy->port())); // half its headers
    // No blank line follows, so the proxy is still waiting for the rest of the headers when it is
    // closed.
    sockets.back()->write("GET /head/ HTTP/1.1\r\nHost: " + host + "\r\n");
    sockets.push_back(connectedTo(proxy->port())); // waiting for the Head
    sockets.back()->write("GET /head/ HTTP/1.1\r\nHost: " + host + "\r\nCookie: " + cookie + "\r\n\r\n");
    sockets.push_back(connectedTo(proxy->port())); // an event stream
    sockets.back()->write("GET /head/api/changes HTTP/1.1\r\nHost: " + host + "\r\nCookie: " + cookie + "\r\n\r\n");
    // Closing too early would miss the states this test is about, so both the hanging request and
    // the stream have to be in place first.
    ASSERT_TRUE(spinUntil([&] { return carried == 1 && proxy->openStreams() == 1; }));
    EXPECT_EQ(proxy->openConnections(), 4);

    // Must finish although the Head still owes an answer, because that answer is released only
    // further down.
    runTask(proxy->close());
    EXPECT_EQ(proxy->openConnections(), 0);
    for (const auto &socket : sockets)
        EXPECT_TRUE(spinUntil([&] { return isClosed(*socket); }, std::chrono::seconds(5)));

    // The Head's late answer finds nothing to write to.
    headAnswers.setValue();
    // Gives the resumed carrier time to run to its end after the proxy has closed; nothing is
    // expected to happen, so there is nothing to wait for.
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(proxy->openConnections(), 0);
}

TEST(ShellProxy, ThroughCurl)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    // Without curl on the machine the test is skipped and not failed.
    if (curl.isEmpty())
        GTEST_SKIP() << "curl is not installed";
    ProxyRig rig;
    rig.head = [](const ConsoleRequest &request) {
        return ConsoleResponse{201, {{"content-type", "application/json"}}, "{\"got\":" + QByteArray::number(request.body.size()) + "}"};
    };
    auto run = [&](QStringList arguments) {
        QProcess process;
        // The output is the body, a line break and the status code, so a single comparison covers
        // both. The list is taken by value because the options are added to it here.
        process.start(curl, arguments << "-s" << "-o" << "-" << "-w" << "\n%{http_code}");
        // The event loop has to keep turning while curl runs, since the proxy answers from it;
        // waiting inside QProcess would leave curl without an answer.
        spinUntil([&] { return process.state() == QProcess::NotRunning; });
        return process.readAllStandardOutput();
    };
    const QString url = rig.proxy->origin().toString() + "/head/api/upload";
    const QString cookie = "kuvra_shell=" + rig.proxy->secret();
    EXPECT_EQ(run({"-b", cookie, "--data-binary", "hello", url}), "{\"got\":5}\n201");
    // curl sends "Expect: 100-continue" for a large body.
    QTemporaryFile large;
    ASSERT_TRUE(large.open());
    // 2 * 1024 * 1024 = 2097152 bytes, below the proxy's limit of 6291456, so the upload must go
    // through whole.
    large.write(QByteArray(2 << 20, 'x'));
    // Curl opens the file by name, so the bytes must have left this object's buffer first.
    large.flush();
    EXPECT_EQ(run({"-b", cookie, "--data-binary", "@" + large.fileName(), url}), "{\"got\":2097152}\n201");
    EXPECT_EQ(run({"-b", "kuvra_shell=wrong", url}), "Forbidden\n403");
    EXPECT_EQ(run({"-b", cookie, "-X", "TRACE", url}), "Method not allowed\n405");
}

// The console carried over a real link to the test Head.
TEST(ShellProxy, OverTheLink)
{
    PeopleRig people;
    people.answers["console.fetch"] = [](const ReceivedCall &call) {
        const std::string path = call.arguments.value("path", "");
        if (path == "/head/")
            return CallAnswer::withResult({{"status", 200},
                                           {"headers", {{"content-type", "text/html"}, {"x-head-user", "1"}}},
                                           {"body", "PGgxPk9LPC9oMT4="}});
        if (path == "/head/go")
            return CallAnswer::withResult({{"status", 303}, {"headers", {{"location", "https://head.local/head/there?a=1"}}}});
        // The status is a string and not a number, which makes the answer malformed; below it must
        // come out as a 503.
        if (path == "/head/api/bad")
            return CallAnswer::withResult({{"status", "200"}});
        // Sends the body back as it arrived, in the form it has on the link, so "ping" comes back
        // only if the proxy's encoding and decoding agree.
        if (path == "/head/api/echo")
            return CallAnswer::withResult({{"status", 200}, {"body", call.arguments.value("body", "")}});
        // The last part of the path becomes the error code: "/head/api/forbidden" fails with
        // "forbidden". One handler thus serves all the refusals below.
        return CallAnswer::withError(path.substr(path.rfind('/') + 1), "Refused here");
    };
    ShellProxy::Options options;
    options.clock = &people.clock;
    auto proxy = runTask(ShellProxy::start(ShellProxy::carrierOver(people.link),
                                           [&] { return people.link->changes().listen(); }, "Try again", options));
    const Language before = appLanguage();
    setAppLanguage(Language::english);
    const QByteArray host = "127.0.0.1:" + QByteArray::number(proxy->port());
    const QByteArray cookie = "kuvra_shell=" + proxy->secret().toLatin1();
    // Content-Length is sent even for an empty body, as 0, so GET and POST can share the same
    // text.
    auto get = [&](const QByteArray &target, const QByteArray &method = "GET", const QByteArray &body = {}) {
        return exchange(proxy->port(), method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nCookie: " + cookie
                                           + "\r\nConnection: close\r\nContent-Length: "
                                           + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    };

    QByteArray answer = get("/head/");
    EXPECT_EQ(statusOf(answer), 200);
    // On the link the body is in encoded form; the browser must get the plain HTML.
    EXPECT_EQ(bodyOf(answer), "<h1>OK</h1>");
    // The Head did send this header, so its absence shows that the proxy holds it back.
    EXPECT_EQ(headerOf(answer, "x-head-user"), "");
    const Json args = people.argumentsOf("console.fetch").front();
    EXPECT_EQ(args["method"], "GET");
    EXPECT_FALSE(args["headers"].contains("cookie"));

    answer = get("/head/go");
    EXPECT_EQ(statusOf(answer), 303);
    // Cut down to path and query as in WritesTheHeadsAnswer, here with an answer that came over
    // the link.
    EXPECT_EQ(headerOf(answer, "location"), "/head/there?a=1");
    EXPECT_EQ(bodyOf(get("/head/api/echo", "POST", "ping")), "ping");

    answer = get("/head/api/bad");
    EXPECT_EQ(statusOf(answer), 503);
    EXPECT_TRUE(bodyOf(answer).contains("HEAD_UNAVAILABLE"));
    // Error codes that crossed the link must lead to the same statuses as the exceptions thrown
    // directly in Refusals.
    const std::vector<std::pair<QByteArray, int>> refusals = {
        {"forbidden", 403}, {"unknown", 404}, {"invalid", 400}, {"pending", 503}};
    for (const auto &[code, status] : refusals) {
        answer = get("/head/api/" + code);
        EXPECT_EQ(statusOf(answer), status) << code.toStdString();
        if (code == "forbidden") {
            EXPECT_TRUE(bodyOf(answer).contains("The head refused: Refused here"));
        }
    }

    // The Head's change notices reach an open stream.
    Stream stream(proxy->port(), host, cookie, "/head/api/changes");
    // The proxy must be listening before the Head sends its notice, or the stream could miss it.
    ASSERT_TRUE(spinUntil([&] { return proxy->openStreams() == 1; }));
    people.head.nextConnection().sendChanged({"leave", "approval"});
    EXPECT_TRUE(stream.waitFor("event: changed\ndata: {\"topics\":[\"approval\",\"leave\"]}\n\n"));
    setAppLanguage(before);
    // Closed while the link and the clock in people still exist, as the proxy uses both.
    runTask(proxy->close());
}

} // namespace
} // namespace kuvra
