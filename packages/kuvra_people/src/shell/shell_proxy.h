#pragma once

#include "head_link/console_requests.h"

#include "sync/broadcast.h"
#include "sync/clock.h"
#include "sync/errors.h"
#include "sync/random_source.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>

class QTcpServer;

namespace kuvra {

class ShellLink;

// The user text of a refusal of the Head's console, in the language in force.
QString describeConsoleRefusal(const CallFailed &failure);

struct ShellProxyOptions {
    Clock *clock = &Clock::system();
    RandomSource *random = &RandomSource::secure();
    // The user text of a refusal.
    std::function<QString(const CallFailed &)> describe = describeConsoleRefusal;
    // Between keep-alive events on an event stream.
    std::chrono::milliseconds ping = std::chrono::seconds(25);
    // A connection is closed when a request's headers have not all come this long after the
    // connection opened or the request began.
    std::chrono::milliseconds headersTimeout = std::chrono::seconds(10);
    // A kept-alive connection with no request, or a request whose body stops coming, is closed
    // after this long.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
};

// A small HTTP server on 127.0.0.1 that lets the back-office web view reach the Head's console:
// only requests that name the proxy as their host and carry the per-start secret cookie
// "kuvra_shell" are served; console requests are carried to the Head, and "/head/api/changes"
// serves the link's change notices as server-sent events.
class ShellProxy : public QObject {
    Q_OBJECT
public:
    using Carrier = std::function<QCoro::Task<ConsoleResponse>(ConsoleRequest)>;
    using Changes = std::function<Broadcast<QSet<QString>>::Listener()>;
    using Describe = std::function<QString(const CallFailed &)>;

    static constexpr qint64 maxBodyBytes = 6291456;
    static constexpr int maxQueryLength = 8192;
    // What one connection's socket reads ahead of the request being handled.
    static constexpr qint64 readBufferBytes = 64 * 1024;
    // Connections that have not yet shown the secret cookie; past this the oldest is closed.
    static constexpr int maxUnprovenConnections = 32;

    using Options = ShellProxyOptions;

    // Makes the secret and listens on 127.0.0.1 at a port the system picks. Throws StateError
    // when it cannot listen.
    static QCoro::Task<std::shared_ptr<ShellProxy>> start(Carrier carrier, Changes changes, QString retry,
                                                          Options options = {});
    // The carrier of console requests over the link as "console.fetch".
    static Carrier carrierOver(std::shared_ptr<ShellLink> link);

    ~ShellProxy() override;

    QUrl origin() const;
    quint16 port() const { return port_; }
    const QString &secret() const { return secret_; }
    // The address to load for a console path (with its query, if any); ArgumentError "path",
    // "Not a console page" for anything else.
    QUrl page(const QString &path) const;
    bool isOwn(const QUrl &uri) const;
    bool mayLoad(const QUrl &url, bool mainFrame) const;
    // Ends every open event stream, then stops the server and drops every connection.
    QCoro::Task<void> close();

    bool closed() const { return closed_; }
    int openStreams() const { return static_cast<int>(streams_.size()); }
    int openConnections() const { return static_cast<int>(connections_.size()); }
    // The request bytes held for all connections: read ahead, being parsed, or a body gathered.
    qint64 heldBytes() const;

    class Connection;

private:
    friend class Connection;
    ShellProxy(Carrier carrier, Changes changes, QString retry, Options options);

    void accept();
    void dropConnections();
    bool ownHost(const QString &host) const;
    bool carriesSecret(const QStringList &cookieHeaders) const;

    QTcpServer *server_ = nullptr;
    quint16 port_ = 0;
    QString secret_;
    Carrier carrier_;
    Changes changes_;
    QString retry_;
    Options options_;
    std::map<Connection *, std::function<void()>> streams_;
    // Every open connection, and those that have not yet shown the cookie, oldest first.
    std::set<Connection *> connections_;
    std::list<Connection *> unproven_;
    bool closed_ = false;
};

} // namespace kuvra
