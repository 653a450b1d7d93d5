/*
 * Accepts devices over loopback TCP or through a relay and turns each channel into a started
 * HeadConnection. Both routes end in accept(), which builds the connection's setup from the Head's
 * public switches as they stand at that moment. Connections stay listed until the Head goes, and
 * nextConnection() walks that list with a cursor.
 */
#include "head/head_setup.h"

#include "head/relay_host_channel.h"
#include "relay/test_certificates.h"
#include "relay/test_relay.h"
#include "support/run_task.h"
#include "sync/socket_channel.h"

#include <QTcpSocket>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kuvra::testing {

const QByteArray TestHead::earlyFrame = R"({"t":"changed","topics":["early"]})";

TestHead::TestHead(const TestCompany &company, Clock &clock, RandomSource &random)
    : company_(company), clock_(&clock), random_(&random)
{
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("The test Head cannot listen");
    // Port 0 lets the system pick, so the number is kept for setDown(false) to listen on again.
    port_ = server_.serverPort();
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        // One signal can stand for several pending sockets, so the loop drains them all.
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            // Answers go out at once rather than waiting on the device's acknowledgement.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            accept(std::make_unique<SocketFrameChannel>(socket));
        }
    });
}

TestHead::~TestHead()
{
    // Ownership is shared, so clearing the list need not end a connection; each is shut down
    // explicitly.
    for (const auto &connection : connections_)
        connection->shutDown();
}

void TestHead::setDown(bool down)
{
    if (down) {
        server_.close();
        return;
    }
    if (!server_.isListening() && !server_.listen(QHostAddress::LocalHost, port_))
        throw std::runtime_error("The test Head cannot listen on its port again");
}

void TestHead::listenOn(quint16 port)
{
    // A QTcpServer that is already listening refuses another listen().
    server_.close();
    if (!server_.listen(QHostAddress::LocalHost, port))
        throw std::runtime_error("The test Head cannot listen on port " + std::to_string(port) + ": "
                                 + server_.errorString().toStdString());
    port_ = server_.serverPort();
}

void TestHead::hostAt(TestRelay &relay, const QString &point)
{
    auto channel = std::make_unique<RelayHostChannel>(relay.url("/v1/host/" + point),
                                                      TestCertificates::get().clientConfiguration());
    if (!spinUntil([&] { return relay.waitingHead(point) != nullptr; }))
        throw std::runtime_error("The test Head could not host at the relay");
    accept(std::move(channel));
}

bool TestHead::everyConnectionEnded() const
{
    // Also true before the first device has come.
    return std::ranges::all_of(connections_, [](const auto &connection) { return connection->ended(); });
}

HeadConnection &TestHead::nextConnection()
{
    // A connection that came earlier is handed out at once; with two listed and one handed out, 2
    // > 1 holds without waiting.
    if (!spinUntil([&] { return connections_.size() > handedOut_; }))
        throw std::runtime_error("No device came to the test Head");
    return *connections_[handedOut_++];
}

void TestHead::accept(std::unique_ptr<FrameChannel> channel)
{
    // Only the chain and key change with presenting; the anchor and secrets stay the company's.
    const TestDevice &shown = presenting ? *presenting : company_.head;
    auto setup = std::make_shared<HeadConnection::Setup>(HeadConnection::Setup{
        company_.anchor,
        shown.chain,
        shown.key,
        {company_.secret, company_.nextSecret},
        faults,
        script,
        clock_,
        random_,
        sync,
    });
    auto connection = std::make_shared<HeadConnection>(std::move(channel), std::move(setup));
    // Listed before start(), so the Head already holds it whatever start() sets off.
    connections_.push_back(connection);
    connection->start();
}

} // namespace kuvra::testing
