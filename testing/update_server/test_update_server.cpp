/*
 * Serves fixed bodies over TLS so that a client can be tested against complete, missing and
 * stalled downloads. Each accepted socket becomes a Connection, which gathers bytes up to the
 * blank line, parses the head and passes it to answer(); that records the request, looks up the
 * route and writes the reply back through the same Connection. Everything is driven by socket
 * signals, so an event loop has to run, and waitForRequests() spins until enough requests are in.
 */
#include "update_server/test_update_server.h"

#include "relay/test_certificates.h"
#include "support/run_task.h"

#include <QSslSocket>

#include <stdexcept>

namespace kuvra::testing {

std::optional<QByteArray> UpdateRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// One TLS connection: reads one request head, hands it to the server, writes what it is given.
class TestUpdateServer::Connection {
public:
    Connection(TestUpdateServer &owner, qintptr descriptor) : owner_(owner)
    {
        socket_ = new QSslSocket;
        socket_->setSslConfiguration(TestCertificates::get().serverConfiguration());
        QObject::connect(socket_, &QIODevice::readyRead, socket_, [this] { readAvailable(); });
        QObject::connect(socket_, &QAbstractSocket::disconnected, socket_, [this] { open_ = false; });
        socket_->setSocketDescriptor(descriptor);
        socket_->startServerEncryption();
    }

    ~Connection()
    {
        // Signals are cut first, so that abort() cannot call back into an object being destroyed.
        socket_->disconnect();
        socket_->abort();
        socket_->deleteLater();
    }

    bool isOpen() const { return open_; }

    void write(const QByteArray &bytes) { socket_->write(bytes); }
    void close() { socket_->disconnectFromHost(); }

private:
    void readAvailable()
    {
        if (answered_)
            return;
        buffer_ += socket_->readAll();
        // The head may come in several pieces, so bytes pile up until the blank line shows;
        // without one, more than 64 KiB ends the connection.
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer_.size() > 64 * 1024)
                close();
            return;
        }
        answered_ = true;
        const QList<QByteArray> lines = buffer_.left(end).split('\n');
        UpdateRequest request;
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        for (qsizetype index = 1; index < lines.size(); ++index) {
            const QByteArray line = lines[index].trimmed();
            const qsizetype colon = line.indexOf(':');
            // "Range: bytes=5-" becomes the pair Range and bytes=5-; a line with no name before a
            // colon is dropped.
            if (colon > 0)
                request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        owner_.answer(*this, request);
    }

    TestUpdateServer &owner_;
    QSslSocket *socket_;
    QByteArray buffer_;
    bool answered_ = false;
    bool open_ = true;
};

void TestUpdateServer::Server::incomingConnection(qintptr descriptor)
{
    // Entries stay after their socket closes, until the server is destroyed, so openConnections()
    // must test each one's flag.
    owner_.connections_.push_back(std::make_unique<Connection>(owner_, descriptor));
}

TestUpdateServer::TestUpdateServer()
{
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("The test update server cannot listen");
}

TestUpdateServer::~TestUpdateServer() = default;

QUrl TestUpdateServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

QSslConfiguration TestUpdateServer::clientConfiguration()
{
    return TestCertificates::get().clientConfiguration();
}

void TestUpdateServer::serve(const QString &path, QByteArray body)
{
    // Replaces the whole route and so clears an earlier stall; stallAfter() has to come after this
    // call.
    routes_[path.toUtf8()] = Route{std::move(body), std::nullopt};
}

void TestUpdateServer::stallAfter(const QString &path, qint64 bytes)
{
    routes_[path.toUtf8()].stallAfter = bytes;
}

bool TestUpdateServer::waitForRequests(std::size_t count)
{
    return spinUntil([&] { return requests_.size() >= count; });
}

std::size_t TestUpdateServer::openConnections() const
{
    std::size_t open = 0;
    for (const auto &connection : connections_)
        open += connection->isOpen() ? 1 : 0;
    return open;
}

void TestUpdateServer::answer(Connection &connection, const UpdateRequest &request)
{
    // Recorded before the route is looked up, so requests answered with 404 count too.
    requests_.push_back(request);
    const auto route = routes_.find(request.target);
    if (request.method != "GET" || route == routes_.end()) {
        connection.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        connection.close();
        return;
    }
    const QByteArray &body = route->second.body;
    connection.write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
    // The header has promised the full length: with a 10-byte body and a stall after 4, the client
    // gets 4 bytes and an open connection.
    if (route->second.stallAfter) {
        connection.write(body.left(*route->second.stallAfter));
        return;
    }
    connection.write(body);
    connection.close();
}

} // namespace kuvra::testing
