#include "person/link_inbox.h"

#include <QDebug>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kuvra {
namespace {

constexpr int kHandOverMilliseconds = 2000;

} // namespace

LinkInbox::LinkInbox(std::optional<QUrl> launchLink, QString name, QObject *parent)
    : QObject(parent), launchLink_(std::move(launchLink)), name_(std::move(name))
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server_.nextPendingConnection())
            take(socket);
    });
}

LinkInbox::~LinkInbox() = default;

QString LinkInbox::defaultName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/kuvra-work.links");
}

std::optional<QUrl> LinkInbox::linkIn(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments.at(i), QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && !url.isLocalFile() && !url.host().isEmpty())
            return url;
    }
    return std::nullopt;
}

bool LinkInbox::listen()
{
    if (server_.isListening())
        return true;
    // Listening would quietly take the socket over from a program that still answers on it.
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(kHandOverMilliseconds)) {
        probe.abort();
        return false;
    }
    // A socket nobody answers on is what a program that ended left behind.
    QLocalServer::removeServer(name_);
    return server_.listen(name_);
}

void LinkInbox::take(QLocalSocket *socket)
{
    socket->setParent(this);
    socket->setReadBufferSize(maxLinkBytes + 1);
    auto received = std::make_shared<QByteArray>();
    const auto read = [this, socket, received] {
        received->append(socket->readAll());
        if (received->size() > maxLinkBytes) {
            qDebug() << "A link handed over was too long; dropped";
            socket->abort();
            return;
        }
        const qsizetype end = received->indexOf('\n');
        if (end < 0)
            return;
        const QUrl link(QString::fromUtf8(received->left(end)), QUrl::StrictMode);
        received->clear();
        socket->disconnectFromServer();
        if (link.isValid() && !link.scheme().isEmpty())
            links_->publish(link);
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0)
        read();
}

QCoro::Task<std::optional<QUrl>> LinkInbox::initialLink()
{
    co_return launchLink_;
}

bool handOver(const QUrl &link, const QString &name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kHandOverMilliseconds))
        return false;
    const QByteArray bytes = link.toEncoded() + '\n';
    if (bytes.size() > LinkInbox::maxLinkBytes)
        return false;
    socket.write(bytes);
    if (!socket.waitForBytesWritten(kHandOverMilliseconds))
        return false;
    // What was written stays for the running program to read after this end closes.
    socket.disconnectFromServer();
    return true;
}

LinkStart startLinkInbox(const QStringList &arguments, const QString &name)
{
    const std::optional<QUrl> link = LinkInbox::linkIn(arguments);
    if (link && handOver(*link, name))
        return {.handedOver = true, .inbox = nullptr};
    auto inbox = std::make_shared<LinkInbox>(link, name);
    if (!inbox->listen())
        qInfo() << "Another Kuvra Work takes the links of this user";
    return {.handedOver = false, .inbox = inbox};
}

} // namespace kuvra
