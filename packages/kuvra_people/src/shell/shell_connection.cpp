/*
 * Serves one client socket over HTTP/1.1 for the shell's local proxy. process() feeds received
 * bytes to http_parser, whose callbacks gather one request; headersComplete() decides whether it
 * is refused, streamed or carried, and messageComplete() acts on that. forward() and runStream()
 * are coroutines that may outlive the connection, so both hold alive_ and test it after waiting.
 * finish() ends an exchange, either reading on or closing. busy_ holds back parsing while an
 * answer is pending, finished_ stops it for good, and one deadline at a time covers what the
 * client still owes.
 */
#include "shell_connection.h"

#include "sync/detach.h"

#include <QTcpSocket>

#include <algorithm>
#include <climits>

namespace kuvra {
namespace {

const QString changesPath = QStringLiteral("/head/api/changes");
const QStringList allowedMethods = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};

// The phrase for the status line. A status not listed still gets a word: 429 gives "HTTP/1.1 429
// Status".
QByteArray reasonOf(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 422: return "Unprocessable Content";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// A location on the Head that names a console page becomes a path on this proxy.
QString local(const QString &location)
{
    const QUrl url(location, QUrl::StrictMode);
    // A location without a scheme is relative already and passes unchanged.
    if (!url.isValid() || url.scheme().isEmpty())
        return location;
    const QString path = url.path(QUrl::FullyEncoded);
    if (!isConsolePath(path))
        return location;
    // Scheme, host and port are dropped, so the browser stays on the proxy instead of going to the
    // Head directly; path and query stay encoded as they were.
    return url.hasQuery() ? path + u'?' + url.query(QUrl::FullyEncoded) : path;
}

struct Refusal {
    int status;
    const char *kind;
    const char *code;
};

// Maps the code of a failed call to an HTTP status and the kind and code of the JSON error. Codes
// not named here, such as "closed" and "failed", count as the Head being out of reach and give
// 503.
Refusal refusalFor(const std::string &code)
{
    if (code == "forbidden")
        return {403, "Forbidden", "FORBIDDEN"};
    if (code == "unknown")
        return {404, "NotFound", "NOT_FOUND"};
    if (code == "invalid")
        return {400, "Validation", "INVALID"};
    return {503, "Infrastructure", "HEAD_UNAVAILABLE"};
}

} // namespace

ShellProxy::Connection::Connection(ShellProxy *proxy, QTcpSocket *socket)
    : QObject(proxy), proxy_(proxy), socket_(socket)
{
    socket_->setParent(this);
    // Bounds what the socket reads ahead while busy_ keeps process() from taking bytes out of it.
    socket_->setReadBufferSize(readBufferBytes);
    http_parser_init(&parser_, HTTP_REQUEST);
    parser_.data = this;
    connect(socket_, &QTcpSocket::readyRead, this, &Connection::process);
    connect(socket_, &QTcpSocket::disconnected, this, &Connection::gone);
    proxy->connections_.insert(this);
    // Stays in this list until a request shows the secret; accept() drops from its front, so the
    // order of arrival matters.
    proxy->unproven_.push_back(this);
    waitFor(Wait::headers);
}

ShellProxy::Connection::~Connection()
{
    *alive_ = false;
    // Stopping the listener lets a waiting runStream() wake up; alive_ is false by then, so it
    // returns without touching this object.
    endStream();
    if (proxy_) {
        proxy_->connections_.erase(this);
        proxy_->unproven_.remove(this);
        proxy_->streams_.erase(this);
    }
}

// Marks the connection finished before abort(), since aborting can emit disconnected and run
// gone() at once. With wait_ cleared, a deadline that still fires does nothing. Deletion is
// deferred because this may run inside one of the connection's own callbacks.
void ShellProxy::Connection::drop()
{
    finished_ = true;
    wait_ = Wait::none;
    socket_->abort();
    deleteLater();
}

// Counts bytes in four places: input not yet parsed, data still in the socket's buffer, the body
// gathered so far and the request's URL.
qint64 ShellProxy::Connection::held() const
{
    return input_.size() + socket_->bytesAvailable() + body_.size() + url_.size();
}

// Safe to call repeatedly; the first call stops the pings and the listener, which makes
// runStream() leave its loop and close the connection.
void ShellProxy::Connection::endStream()
{
    if (streamEnded_)
        return;
    streamEnded_ = true;
    ping_.reset();
    if (listener_)
        listener_->stop();
}

// Replaces the running deadline, so one wait is timed at a time. Headers have their own timeout; a
// body and an idle connection share idleTimeout. The deadline for a body starts when its headers
// are complete and is not renewed by each piece that arrives.
void ShellProxy::Connection::waitFor(Wait wait)
{
    wait_ = wait;
    if (wait == Wait::none || !proxy_) {
        deadline_.reset();
        return;
    }
    const ShellProxyOptions &options = proxy_->options_;
    deadline_ = options.clock->schedule(wait == Wait::headers ? options.headersTimeout : options.idleTimeout,
                                        [this] { timedOut(); });
}

void ShellProxy::Connection::timedOut()
{
    if (wait_ != Wait::none)
        drop();
}

void ShellProxy::Connection::endConnection()
{
    if (closing_)
        return;
    // Set before disconnectFromHost(), which may emit disconnected at once: gone() must see
    // closing_ to delete a connection that is still busy.
    closing_ = true;
    finished_ = true;
    socket_->disconnectFromHost();
    // An already unconnected socket emits no further disconnected signal, so gone() would not come
    // to delete the connection.
    if (socket_->state() == QAbstractSocket::UnconnectedState)
        deleteLater();
    else
        waitFor(Wait::idle); // a client that never reads its answer does not hold the socket
}

// One table of callbacks shared by all connections; self() finds the right one through
// parser->data. Each callback returns 0, as http_parser takes other values as an error or a
// special request.
const http_parser_settings &ShellProxy::Connection::settings()
{
    static const http_parser_settings instance = [] {
        http_parser_settings s{};
        s.on_message_begin = [](http_parser *p) { return self(p)->messageBegin(); };
        // The URL may arrive in several pieces when it spans two reads, so it is appended and
        // parsed only in headersComplete().
        s.on_url = [](http_parser *p, const char *at, size_t n) {
            self(p)->url_.append(at, static_cast<qsizetype>(n));
            return 0;
        };
        s.on_header_field = [](http_parser *p, const char *at, size_t n) { return self(p)->headerField(at, n); };
        s.on_header_value = [](http_parser *p, const char *at, size_t n) { return self(p)->headerValue(at, n); };
        s.on_headers_complete = [](http_parser *p) { return self(p)->headersComplete(); };
        s.on_body = [](http_parser *p, const char *at, size_t n) { return self(p)->bodyPart(at, n); };
        s.on_message_complete = [](http_parser *p) { return self(p)->messageComplete(); };
        return s;
    }();
    return instance;
}

void ShellProxy::Connection::gone()
{
    // Ending the stream is enough here: runStream() wakes up, calls finish(false), and
    // endConnection() deletes the connection because the socket is unconnected.
    if (streaming_)
        endStream();
    else if (!busy_ || closing_)
        deleteLater();
    // A request being carried finds the connection gone when its answer comes.
}

// Runs on readyRead and again after each exchange. While busy_, bytes stay in the socket, and its
// buffer limit makes the client wait.
void ShellProxy::Connection::process()
{
    if (busy_ || finished_)
        return;
    input_.append(socket_->readAll());
    while (!busy_ && !finished_ && !input_.isEmpty()) {
        const size_t used = http_parser_execute(&parser_, &settings(), input_.constData(),
                                                static_cast<size_t>(input_.size()));
        // The parser may stop short of the end: with two requests of 80 and 120 bytes in input_,
        // it pauses after the first 80, and the other 120 stay for the next round.
        input_.remove(0, static_cast<qsizetype>(used));
        const http_errno error = HTTP_PARSER_ERRNO(&parser_);
        // messageComplete() paused the parser at the end of a request. The pause is lifted at
        // once; busy_ is what holds the loop until the answer is written, and a request answered
        // on the spot lets it go straight on.
        if (error == HPE_PAUSED) {
            http_parser_pause(&parser_, 0);
            continue;
        }
        if (error != HPE_OK) {
            // When a head has already gone out, as with an early 413 whose body turns out
            // malformed, a second answer would corrupt the first.
            if (!headersSent_)
                plain(400, QStringLiteral("Bad request"), true);
            endConnection();
            return;
        }
    }
    // Reached when headersComplete() refused a request that expected "100-continue": its body may
    // not come, so messageComplete() cannot be relied on to close.
    if (finished_)
        endConnection();
}

// Resets what the previous request on this connection left behind. path_, query_ and keepAlive_
// are not reset here because headersComplete() sets them for each request.
int ShellProxy::Connection::messageBegin()
{
    method_.clear();
    url_.clear();
    headers_.clear();
    field_.clear();
    inValue_ = false;
    body_.clear();
    tooLarge_ = false;
    refusal_.reset();
    early_ = false;
    stream_ = false;
    headersSent_ = false;
    if (wait_ == Wait::idle)
        waitFor(Wait::headers);
    return 0;
}

int ShellProxy::Connection::headerField(const char *at, size_t n)
{
    // A name may come in pieces. The first piece after a value starts a new name; the others
    // extend the current one.
    if (inValue_) {
        field_.clear();
        inValue_ = false;
    }
    field_.append(at, static_cast<qsizetype>(n));
    return 0;
}

int ShellProxy::Connection::headerValue(const char *at, size_t n)
{
    const QString value = QString::fromLatin1(at, static_cast<qsizetype>(n));
    if (!inValue_) {
        inValue_ = true;
        // The name is complete once its value begins. Names are lower-cased, so "Cookie: a=1"
        // followed by "cookie: b=2" becomes one entry "cookie" with two values, which valuesOf()
        // returns together.
        const QString name = QString::fromLatin1(field_).toLower();
        auto found = std::find_if(headers_.begin(), headers_.end(), [&](const auto &h) { return h.first == name; });
        if (found == headers_.end())
            headers_.append({name, {value}});
        else
            found->second.append(value);
    } else {
        headers_.last().second.last().append(value);
    }
    return 0;
}

QStringList ShellProxy::Connection::valuesOf(const QString &name) const
{
    for (const auto &[header, values] : headers_)
        if (header == name)
            return values;
    return {};
}

int ShellProxy::Connection::headersComplete()
{
    method_ = QString::fromLatin1(http_method_str(static_cast<http_method>(parser_.method)));
    http_parser_url parts;
    http_parser_url_init(&parts);
    if (http_parser_parse_url(url_.constData(), static_cast<size_t>(url_.size()), 0, &parts) == 0) {
        if (parts.field_set & (1 << UF_PATH))
            path_ = QString::fromLatin1(url_.constData() + parts.field_data[UF_PATH].off,
                                        parts.field_data[UF_PATH].len);
        else
            path_.clear();
        if (parts.field_set & (1 << UF_QUERY))
            query_ = QString::fromLatin1(url_.constData() + parts.field_data[UF_QUERY].off,
                                         parts.field_data[UF_QUERY].len);
        else
            query_.clear();
    } else {
        // Cleared explicitly, or the path and query of the previous request would be judged in
        // place of this one.
        path_.clear();
        query_.clear();
    }
    keepAlive_ = http_should_keep_alive(&parser_) != 0;
    const bool expectsContinue = valuesOf(QStringLiteral("expect")).join(u',').trimmed().compare(
                                     u"100-continue", Qt::CaseInsensitive) == 0;

    const QStringList hosts = valuesOf(QStringLiteral("host"));
    // Exactly one Host header must name this proxy, and the cookie must carry the secret. This is
    // tested for every request, also on a connection that passed before.
    const bool proven = proxy_ && hosts.size() == 1 && proxy_->ownHost(hosts.first())
                        && proxy_->carriesSecret(valuesOf(QStringLiteral("cookie")));
    if (proven)
        proxy_->unproven_.remove(this);
    // The order matters: without the secret, a client gets the same 403 whatever path or method it
    // tries. The stream is matched before the general method check, as it takes GET alone.
    if (!proven) {
        refusal_ = {403, QStringLiteral("Forbidden")};
        keepAlive_ = false; // nothing more is heard from a client that cannot show the secret
    } else if (!isConsolePath(path_))
        refusal_ = {404, QStringLiteral("Not found")};
    else if (method_ == u"GET" && path_ == changesPath)
        stream_ = true;
    else if (!allowedMethods.contains(method_))
        refusal_ = {405, QStringLiteral("Method not allowed")};
    else if (query_.size() > maxQueryLength)
        refusal_ = {414, QStringLiteral("Too long")};
    else if (parser_.content_length != ULLONG_MAX && !(parser_.flags & F_CHUNKED)
             && parser_.content_length > static_cast<uint64_t>(maxBodyBytes))
        refusal_ = {413, QStringLiteral("Too large")};

    if (refusal_ && (expectsContinue || refusal_->first == 413)) {
        // Answered before any of the body is read; what the client still sends is discarded.
        early_ = true;
        plain(refusal_->first, refusal_->second, true);
        // Such a client may be waiting for "100 Continue" before sending its body, so the exchange
        // ends here. Without the expectation, a 413 reads the body through and closes in
        // messageComplete().
        if (expectsContinue) {
            finished_ = true;
            return 0;
        }
    } else if (!refusal_ && expectsContinue) {
        // The client may hold back its body until it sees this interim answer.
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    // A request without a body is complete already; only one with a body waits for more.
    const bool bodyComing = (parser_.flags & F_CHUNKED)
                            || (parser_.content_length != ULLONG_MAX && parser_.content_length > 0);
    if (bodyComing)
        waitFor(Wait::body);
    return 0;
}

int ShellProxy::Connection::bodyPart(const char *at, size_t n)
{
    if (refusal_ || stream_ || tooLarge_)
        return 0;
    // The size is tested before appending, so body_ stays within the limit. Once over it, the
    // gathered part is released and the rest is skipped; messageComplete() then answers 413.
    if (body_.size() + static_cast<qint64>(n) > maxBodyBytes) {
        tooLarge_ = true;
        body_.clear();
        return 0;
    }
    body_.append(at, static_cast<qsizetype>(n));
    return 0;
}

int ShellProxy::Connection::messageComplete()
{
    // busy_ and the pause together keep a following request unparsed until this one is answered.
    // The deadline is lifted as well, since the client is now waiting for the proxy and not the
    // reverse.
    busy_ = true;
    waitFor(Wait::none);
    http_parser_pause(&parser_, 1);
    // The answer went out in headersComplete(); closing is all that remains.
    if (early_) {
        finish(false);
    } else if (refusal_) {
        plain(refusal_->first, refusal_->second, !keepAlive_);
        finish(keepAlive_);
    } else if (stream_) {
        streaming_ = true;
        detach(runStream(), "event stream");
    } else if (tooLarge_) {
        plain(413, QStringLiteral("Too large"), !keepAlive_);
        finish(keepAlive_);
    } else {
        detach(forward(), "console request");
    }
    return 0;
}

void ShellProxy::Connection::finish(bool readOn)
{
    if (!readOn) {
        endConnection();
        return;
    }
    busy_ = false;
    waitFor(Wait::idle);
    // Bytes that came in while busy may bring no new readyRead, so process() is called for them.
    // It is queued because finish() can run inside a parser callback, and http_parser_execute()
    // must not be entered again from there.
    QMetaObject::invokeMethod(this, &Connection::process, Qt::QueuedConnection);
}

// Without a length no content-length is written, as for 204, 304 and the event stream, whose end
// is the closing of the connection.
void ShellProxy::Connection::writeHead(int status, const QList<QPair<QByteArray, QByteArray>> &headers,
                                       std::optional<qint64> length, bool closing)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    if (length)
        head += "content-length: " + QByteArray::number(*length) + "\r\n";
    if (closing)
        head += "connection: close\r\n";
    head += "\r\n";
    socket_->write(head);
    headersSent_ = true;
}

void ShellProxy::Connection::plain(int status, const QString &text, bool closing)
{
    const QByteArray body = text.toUtf8();
    writeHead(status, {{"content-type", "text/plain; charset=utf-8"}}, body.size(), closing);
    // A HEAD answer states the length its body would have but sends none.
    if (method_ != u"HEAD")
        socket_->write(body);
}

void ShellProxy::Connection::answer(const ConsoleResponse &response)
{
    // Thrown before anything is written, so forward() can still answer 500.
    if (response.status < 100 || response.status > 599)
        throw FormatError("Not an answer from the console");
    // no-store goes in first, so a cache-control that passableHeaders() lets through takes its
    // place.
    ConsoleHeaders headers{{QStringLiteral("cache-control"), QStringLiteral("no-store")}};
    RawHeaders raw;
    for (auto it = response.headers.cbegin(); it != response.headers.cend(); ++it)
        raw.append({it.key(), {it.value()}});
    const ConsoleHeaders passed = passableHeaders(raw, HeaderSide::response);
    for (auto it = passed.cbegin(); it != passed.cend(); ++it)
        headers.insert(it.key(), it.key() == u"location" ? local(it.value()) : it.value());
    QList<QPair<QByteArray, QByteArray>> list;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        list.append({it.key().toLatin1(), it.value().toUtf8()});
    const bool noBody = response.status == 204 || response.status == 304;
    writeHead(response.status, list, noBody ? std::nullopt : std::optional<qint64>(response.body.size()),
              !keepAlive_);
    if (bodyAllowed(response.status))
        socket_->write(response.body);
}

// API paths get a JSON error for the page's scripts; other paths get a small page to look at. Its
// link has an empty href, which loads the same address again, and a 503 page also reloads itself
// every 10 seconds.
void ShellProxy::Connection::refused(const CallFailed &failure)
{
    const Refusal refusal = refusalFor(failure.code());
    const QString message = proxy_ ? proxy_->options_.describe(failure) : QString();
    QByteArray type;
    QByteArray body;
    if (path_.startsWith(u"/head/api/")) {
        nlohmann::ordered_json error;
        error["kind"] = refusal.kind;
        error["code"] = refusal.code;
        error["message"] = message.toStdString();
        nlohmann::ordered_json whole;
        whole["error"] = std::move(error);
        type = "application/json; charset=utf-8";
        body = QByteArray::fromStdString(whole.dump());
    } else {
        type = "text/html; charset=utf-8";
        const QString retry = proxy_ ? proxy_->retry_ : QString();
        body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">";
        if (refusal.status == 503)
            body += "<meta http-equiv=\"refresh\" content=\"10\">";
        body += "<title>Kuvra</title></head>"
                "<body style=\"font-family:sans-serif;margin:24px;line-height:1.5\"><p>"
                + message.toHtmlEscaped().toUtf8() + "</p><p><a href=\"\" style=\"font-weight:600\">"
                + retry.toHtmlEscaped().toUtf8() + "</a></p></body></html>";
    }
    writeHead(refusal.status, {{"cache-control", "no-store"}, {"content-type", type}}, body.size(), !keepAlive_);
    if (method_ != u"HEAD")
        socket_->write(body);
}

// Carries one request and writes its answer. Failures of the carrier are collected first and
// answered after the try block, through refused().
QCoro::Task<void> ShellProxy::Connection::forward()
{
    const std::shared_ptr<bool> alive = alive_;
    // A copy, because close() empties the proxy's carrier_ while a request may still be waiting on
    // it.
    Carrier carrier = proxy_ ? proxy_->carrier_ : Carrier();
    ConsoleRequest request{method_, path_, query_, passableHeaders(headers_, HeaderSide::request), body_};
    body_.clear();
    std::optional<ConsoleResponse> response;
    std::optional<CallFailed> failure;
    try {
        if (!carrier)
            throw CallFailed("closed", "The back office is closed");
        response = co_await carrier(std::move(request));
    } catch (const CallFailed &error) {
        failure = error;
    } catch (const FormatError &error) {
        failure = CallFailed("failed", error.message());
    } catch (const std::exception &error) {
        failure = CallFailed("closed", error.what());
    } catch (...) {
        failure = CallFailed("closed", "Failed");
    }
    // Must come before any member is used: the proxy may have deleted this connection during the
    // wait.
    if (!*alive)
        co_return;
    // gone() left a busy connection in place, so it is deleted here.
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        deleteLater();
        co_return;
    }
    try {
        if (failure)
            refused(*failure);
        else
            answer(*response);
    } catch (...) {
        if (!headersSent_) {
            try {
                plain(500, QStringLiteral("Failed"), true);
            } catch (...) {
            }
        }
        // Part of an answer may already be out, so the connection cannot be used for another
        // request.
        finish(false);
        co_return;
    }
    finish(keepAlive_);
}

void ShellProxy::Connection::sendEvent(const char *name, const nlohmann::json &value)
{
    if (streamEnded_)
        return;
    // A change of one topic goes out as the lines "event: changed" and "data:
    // {"topics":["approval"]}", then a blank line that ends the event. dump() writes no line
    // breaks, so one data line is enough.
    const QByteArray text = QByteArray("event: ") + name + "\ndata: " + QByteArray::fromStdString(value.dump())
                            + "\n\n";
    // A lost or refused write ends the stream instead of skipping an event unnoticed.
    if (socket_->state() != QAbstractSocket::ConnectedState || socket_->write(text) != text.size()) {
        endStream();
        return;
    }
    socket_->flush();
}

// Each timer fires once and sets the next. If the ping could not be sent, sendEvent() has ended
// the stream and the chain stops here.
void ShellProxy::Connection::schedulePing()
{
    if (!proxy_ || streamEnded_)
        return;
    ping_ = proxy_->options_.clock->schedule(proxy_->options_.ping, [this] {
        sendEvent("ping", nlohmann::json::object());
        schedulePing();
    });
}

QCoro::Task<void> ShellProxy::Connection::runStream()
{
    const std::shared_ptr<bool> alive = alive_;
    writeHead(200, {{"content-type", "text/event-stream"}, {"cache-control", "no-cache"}}, std::nullopt, true);
    if (!proxy_) {
        finish(false);
        co_return;
    }
    // Held by the coroutine as well as by listener_, so it outlives a connection deleted while
    // next() is waiting.
    auto listener = std::make_shared<Broadcast<QSet<QString>>::Listener>(proxy_->changes_());
    listener_ = listener;
    QPointer<Connection> self(this);
    // The proxy calls this to end the stream when it closes; the QPointer makes it harmless once
    // the connection is gone.
    proxy_->streams_[this] = [self] {
        if (self)
            self->endStream();
    };
    schedulePing();
    socket_->flush();
    if (socket_->state() != QAbstractSocket::ConnectedState)
        endStream();
    while (*alive && !streamEnded_) {
        const std::optional<QSet<QString>> topics = co_await listener->next();
        if (!*alive)
            co_return;
        // No topics means the listener was stopped or the broadcast has ended.
        if (!topics)
            break;
        // A set has no fixed order; sorting gives the same topics the same text each time.
        QStringList sorted(topics->begin(), topics->end());
        std::sort(sorted.begin(), sorted.end());
        nlohmann::json names = nlohmann::json::array();
        for (const QString &topic : sorted)
            names.push_back(topic.toStdString());
        sendEvent("changed", {{"topics", names}});
    }
    endStream();
    listener_.reset();
    if (proxy_)
        proxy_->streams_.erase(this);
    finish(false);
}

} // namespace kuvra
