#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QSslSocket;

namespace kuvra::testing {

// One request as the server read it.
struct UpdateRequest {
    QByteArray method;
    QByteArray target;
    // Header lines in the order they came, names as sent.
    QList<QPair<QByteArray, QByteArray>> headers;

    std::optional<QByteArray> header(const QByteArray &name) const;
};

// An https file server on 127.0.0.1 with an ephemeral port, presenting a certificate of the test
// authority (TestCertificates). It answers GET for the paths it was given with 200 and the
// bytes, anything else with 404, one request per connection. Its HTTP side is its own few
// lines, so it shares no fault with the client under test.
class TestUpdateServer {
public:
    TestUpdateServer();
    ~TestUpdateServer();

    // https://127.0.0.1:<port><path>
    QUrl url(const QString &path) const;
    // What clients need to trust this server: the platform's defaults plus the test authority.
    static QSslConfiguration clientConfiguration();

    void serve(const QString &path, QByteArray body);
    // Sends the headers and the first bytes of path's body, then nothing more until the client
    // goes.
    void stallAfter(const QString &path, qint64 bytes);

    const std::vector<UpdateRequest> &requests() const { return requests_; }
    bool waitForRequests(std::size_t count);
    // Connections still open.
    std::size_t openConnections() const;

private:
    class Connection;
    class Server : public QTcpServer {
    public:
        explicit Server(TestUpdateServer &owner) : owner_(owner) {}

    protected:
        void incomingConnection(qintptr descriptor) override;

    private:
        TestUpdateServer &owner_;
    };

    struct Route {
        QByteArray body;
        std::optional<qint64> stallAfter;
    };

    void answer(Connection &connection, const UpdateRequest &request);

    Server server_{*this};
    std::map<QByteArray, Route> routes_;
    std::vector<UpdateRequest> requests_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

} // namespace kuvra::testing
