#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocket>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kuvra::testing {

class RelayConnection;

// How the test relay treats devices that come to one point (meeting point or join point).
struct RelayScript {
    enum class Fault { None, Replay, Duplicate, Drop };

    int refuseWith = 0;                  // answer the upgrade with this HTTP status instead
    std::optional<int> closeWith;        // open, then close with this code instead of pairing
    std::optional<QByteArray> firstText; // open, then send this text instead of "paired"
    bool silent = false;                 // open, then send nothing at all
    QList<QByteArray> textsAfterPaired;  // sent to the device right after "paired"
    Fault fault = Fault::None;           // done to one binary message toward the device:
    int faultIndex = 0;                  // Replay sends message faultIndex again after the next
    bool answerPings = true;
};

// What the relay saw of one device connection.
struct RelayVisit {
    QByteArray path;
    std::optional<QByteArray> authorization;
    int pings = 0;
    std::optional<int> closeCodeFromDevice;
    QList<QByteArray> textsFromDevice;
    QList<QByteArray> binaryFromDevice;
    int unmaskedFrames = 0; // a client must mask every frame
    bool ended = false;
};

// The Head's end at the relay: a plain Qt WebSocket hosting a point.
class RelayHead {
public:
    RelayHead(const QUrl &url, const QSslConfiguration &tls);
    ~RelayHead();

    bool waitForOpen();
    bool waitForPaired();
    bool waitForBinary(qsizetype count);
    void send(const QByteArray &binary);
    void close(int code = 1000);

    const QList<QByteArray> &binary() const { return binary_; }
    const QList<QString> &texts() const { return texts_; }
    bool ended() const { return ended_; }
    std::optional<int> closeCode() const { return closeCode_; }

private:
    QWebSocket socket_;
    QList<QByteArray> binary_;
    QList<QString> texts_;
    bool open_ = false;
    bool ended_ = false;
    std::optional<int> closeCode_;
};

// A TLS WebSocket relay on 127.0.0.1 with a certificate from TestCertificates. Devices come to
// "<base>v1/dial/<point>" or "<base>v1/join/<point>"; a Head hosts a point at
// "<base>v1/host/<point>". A device that finds a Head gets paired with it: both receive the
// text "paired" and binary messages pass between them. A device that finds none is closed
// with 8808; a second Head at a point already hosted is closed with 8818. Scripts per point
// change all of that. The WebSocket server side is written here on its own, so that it shares
// no fault with the device's client.
class TestRelay {
public:
    TestRelay();
    ~TestRelay();

    quint16 port() const { return server_.serverPort(); }
    // wss://127.0.0.1:<port><path>
    QUrl url(const QString &path = QStringLiteral("/")) const;
    void script(const QString &point, RelayScript script);

    // Connects a Head hosting point and waits until the relay holds it.
    std::unique_ptr<RelayHead> host(const QString &point, const QString &basePath = "/");

    // Device connections in the order they came.
    const std::vector<std::shared_ptr<RelayVisit>> &visits() const { return visits_; }
    bool waitForVisits(std::size_t count);

    // Used by the connections.
    const RelayScript &scriptFor(const QString &point) const;
    RelayConnection *waitingHead(const QString &point) const;
    void setWaitingHead(const QString &point, RelayConnection *head);
    void addVisit(std::shared_ptr<RelayVisit> visit) { visits_.push_back(std::move(visit)); }

private:
    class Server : public QTcpServer {
    public:
        explicit Server(TestRelay &relay) : relay_(relay) {}

    protected:
        void incomingConnection(qintptr descriptor) override;

    private:
        TestRelay &relay_;
    };

    Server server_{*this};
    std::map<QString, RelayScript> scripts_;
    std::map<QString, RelayConnection *> waitingHeads_;
    std::vector<std::unique_ptr<RelayConnection>> connections_;
    std::vector<std::shared_ptr<RelayVisit>> visits_;
};

} // namespace kuvra::testing
