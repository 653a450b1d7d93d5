/*
 * Runs the loopback HTTP server through which the shell shows the Head's console. start() makes a
 * secret and listens on a free port; accept() wraps each socket in a Connection, which asks
 * ownHost() and carriesSecret() about its requests. Accepted requests leave through carrier_,
 * which carrierOver() can build on a link, while page(), isOwn() and mayLoad() judge addresses
 * against this origin. close() and the destructor end the streams first, then delete the
 * connections.
 */
#include "shell_proxy.h"

#include "kuvra_strings.h"

#include "shell_connection.h"

#include "head_link/shell_link.h"
#include "sync/bytes.h"

#include <nlohmann/json.hpp>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <optional>

namespace kuvra {
namespace {

// Constant time for a given length: every byte pair is looked at, whatever differs first.
bool same(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // Differing lengths count as a difference too: sizes 3 and 4 give 7, so a mere prefix of the
    // secret does not match.
    unsigned difference = static_cast<unsigned>(x.size() ^ y.size());
    const qsizetype shorter = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < shorter; ++i)
        difference |= static_cast<unsigned char>(x[i]) ^ static_cast<unsigned char>(y[i]);
    return difference == 0;
}

// The cookies of the request's Cookie headers; nothing when one of them is malformed.
std::optional<QList<QPair<QString, QString>>> parseCookies(const QStringList &headers)
{
    QList<QPair<QString, QString>> cookies;
    for (const QString &header : headers) {
        for (const QString &part : header.split(u';')) {
            const QString pair = part.trimmed();
            if (pair.isEmpty())
                continue;
            const qsizetype equals = pair.indexOf(u'=');
            // "flag" gives -1 and "=x" gives 0; either makes the whole set malformed. Splitting at
            // the first equals sign leaves "b=c" as the value of "a=b=c".
            if (equals <= 0)
                return std::nullopt;
            QString value = pair.mid(equals + 1).trimmed();
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.mid(1, value.size() - 2);
            cookies.append({pair.left(equals).trimmed(), value});
        }
    }
    return cookies;
}

// Takes its arguments by value, so the link and the request live in the coroutine until the answer
// is there.
QCoro::Task<ConsoleResponse> fetchOver(std::shared_ptr<ShellLink> link, ConsoleRequest request)
{
    const nlohmann::json answer = co_await link->call(QStringLiteral("console.fetch"), request.toArgs());
    co_return ConsoleResponse::fromResult(answer);
}

} // namespace

QString describeConsoleRefusal(const CallFailed &failure)
{
    const auto &texts = kuvraStrings().current().backOffice;
    const std::string &code = failure.code();
    if (code == "unknown")
        return texts.noBackOffice;
    if (code == "unavailable")
        return texts.notRunning;
    // The Head's own message is added, as it tells why the request was refused; other failures get
    // a fixed text.
    if (code == "forbidden" || code == "invalid")
        return texts.refused.toString() + QString::fromStdString(failure.message());
    return texts.unreachable;
}

ShellProxy::ShellProxy(Carrier carrier, Changes changes, QString retry, Options options)
    : carrier_(std::move(carrier)), changes_(std::move(changes)), retry_(std::move(retry)),
      options_(std::move(options))
{
}

ShellProxy::~ShellProxy()
{
    closed_ = true;
    // Copied because a stream that ends takes its own entry out of streams_, which would upset the
    // loop.
    const auto streams = streams_;
    for (const auto &[connection, end] : streams)
        end();
    dropConnections();
}

void ShellProxy::dropConnections()
{
    // Copied for the same reason: each deleted connection erases itself from connections_.
    const std::set<Connection *> open = connections_;
    for (Connection *connection : open)
        delete connection;
}

qint64 ShellProxy::heldBytes() const
{
    qint64 held = 0;
    for (const Connection *connection : connections_)
        held += connection->held();
    return held;
}

QCoro::Task<std::shared_ptr<ShellProxy>> ShellProxy::start(Carrier carrier, Changes changes, QString retry,
                                                           Options options)
{
    std::shared_ptr<ShellProxy> proxy(new ShellProxy(std::move(carrier), std::move(changes), std::move(retry),
                                                     std::move(options)));
    // A fresh secret for each proxy; 32 bytes become 43 characters of unpadded base64url, which
    // fit in a cookie without quoting.
    proxy->secret_ = QString::fromLatin1(bytes::toBase64UrlUnpadded(proxy->options_.random->bytes(32)));
    proxy->server_ = new QTcpServer(proxy.get());
    // Port 0 lets the system pick a free port, read back below. Binding to LocalHost keeps the
    // server out of reach of other machines.
    if (!proxy->server_->listen(QHostAddress::LocalHost, 0))
        throw StateError("The back office cannot listen: " + proxy->server_->errorString().toStdString());
    proxy->port_ = proxy->server_->serverPort();
    connect(proxy->server_, &QTcpServer::newConnection, proxy.get(), &ShellProxy::accept);
    co_return proxy;
}

ShellProxy::Carrier ShellProxy::carrierOver(std::shared_ptr<ShellLink> link)
{
    return [link](ConsoleRequest request) { return fetchOver(link, std::move(request)); };
}

void ShellProxy::accept()
{
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        if (closed_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The connection becomes a child of the proxy and enters itself in connections_ and
        // unproven_.
        new Connection(this, socket);
        // Past the cap, the connection that has waited longest without showing the secret goes.
        while (unproven_.size() > std::size_t(maxUnprovenConnections)) {
            Connection *oldest = unproven_.front();
            // Removed here because drop() only schedules the deletion; otherwise the list would
            // not shrink and the loop would meet the same entry again.
            unproven_.pop_front();
            oldest->drop();
        }
    }
}

QUrl ShellProxy::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

QUrl ShellProxy::page(const QString &path) const
{
    const QUrl url(path, QUrl::StrictMode);
    // A leading "//" would name another host. The path is tested both as QUrl encodes it and as it
    // was written, so both readings must be a console path.
    if (!url.isValid() || !url.scheme().isEmpty() || path.startsWith(u"//") || url.hasFragment()
        || path.contains(u'#') || !isConsolePath(url.path(QUrl::FullyEncoded))
        || !isConsolePath(path.section(u'?', 0, 0)))
        throw ArgumentError("Not a console page", "path", path.toStdString());
    return QUrl(origin().toString() + path, QUrl::StrictMode);
}

bool ShellProxy::isOwn(const QUrl &uri) const
{
    // The port must be written out: QUrl gives -1 for an address without one, and "localhost" does
    // not match either.
    return uri.isValid() && uri.scheme() == u"http" && uri.host() == u"127.0.0.1" && uri.port() == port_;
}

bool ShellProxy::mayLoad(const QUrl &url, bool mainFrame) const
{
    if (isOwn(url))
        return true;
    // The main frame stays on the proxy's pages; frames inside them may also be blank or filled by
    // the page itself.
    if (mainFrame)
        return false;
    const QString text = url.toString();
    return text == u"about:blank" || text == u"about:srcdoc";
}

QCoro::Task<void> ShellProxy::close()
{
    if (closed_)
        co_return;
    // Set first, so that a socket still pending is aborted by accept() and a second close() does
    // nothing.
    closed_ = true;
    const auto streams = streams_;
    for (const auto &[connection, end] : streams)
        end();
    if (server_)
        server_->close();
    dropConnections();
    // Releases whatever the carrier holds, such as the link; a request under way has its own copy.
    carrier_ = nullptr;
    co_return;
}

bool ShellProxy::ownHost(const QString &host) const
{
    const QString text = host.trimmed();
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return false;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok, 10);
    // The port is compared as text too: with port 5000, "05000" parses to the same number but is
    // refused.
    return ok && text.left(colon) == u"127.0.0.1" && port == port_ && text.mid(colon + 1) == QString::number(port_);
}

bool ShellProxy::carriesSecret(const QStringList &cookieHeaders) const
{
    const auto cookies = parseCookies(cookieHeaders);
    if (!cookies)
        return false;
    bool found = false;
    for (const auto &[name, value] : *cookies)
        if (name == u"kuvra_shell")
            found = same(value, secret_) || found;
    return found;
}

} // namespace kuvra
