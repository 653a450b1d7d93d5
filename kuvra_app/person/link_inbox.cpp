/*
 * Lets the running program of a user receive the links that later starts are given.
 * startLinkInbox() finds a link in the arguments and tries to send it as one newline-ended line
 * over a local socket. If that works, this start is done; otherwise it makes a LinkInbox and tries
 * to listen itself. The inbox reads the line in take(), publishes a link to laterLinks() and emits
 * forwardAsked(). Both ends must use the same socket name, which by default lies in a folder that
 * privateSocketFolder() has checked.
 */
#include "person/link_inbox.h"

#include <QApplication>
#include <QDebug>
#include <QMainWindow>
#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace kuvra {
namespace {

// Applies to each blocking wait separately, so a send that waits to connect and then to write can
// hold its caller for about four seconds.
constexpr int kHandOverMilliseconds = 2000;

// Empty when path is a folder itself (not a link to one) that belongs to user and that no one
// else may enter; otherwise why it is not.
QString whyNotPrivate(const QString &path, uint user)
{
    struct stat status {};
    // lstat() reports on a link itself where stat() would follow it; the symbolic link test below
    // depends on that.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("it cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("it is not a folder");
    if (status.st_uid != user)
        return QStringLiteral("it belongs to another user");
    // 077 covers the group and other bits: 0700 & 077 is 0 and passes, while 0750 & 077 is 050 and
    // is refused.
    if ((status.st_mode & 077) != 0)
        return QStringLiteral("other users may enter it");
    return {};
}

} // namespace

SocketFolders SocketFolders::ofThisUser()
{
    return {.runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"), .shared = QDir::tempPath(), .user = ::getuid()};
}

std::optional<QString> privateSocketFolder(const SocketFolders &places)
{
    if (!places.runtime.isEmpty()) {
        const QString why = whyNotPrivate(places.runtime, places.user);
        if (why.isEmpty())
            return places.runtime;
        qInfo().noquote() << "The runtime folder" << places.runtime << "is not used for sockets:" << why;
    }
    if (places.shared.isEmpty())
        return std::nullopt;
    // The user id keeps users apart in the shared folder: /tmp and user 1000 give
    // /tmp/kuvra-work-1000.
    const QString own = places.shared + QStringLiteral("/kuvra-work-%1").arg(places.user);
    // Made for this user alone; one that is already there must pass the same checks.
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        qInfo().noquote() << "No folder of this user's own for sockets:" << own << "cannot be made:"
                          << QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    const QString why = whyNotPrivate(own, places.user);
    if (!why.isEmpty()) {
        qInfo().noquote() << "No folder of this user's own for sockets:" << own << "is not used:" << why;
        return std::nullopt;
    }
    return own;
}

LinkInbox::LinkInbox(std::optional<QUrl> launchLink, QString name, QObject *parent)
    : QObject(parent), launchLink_(std::move(launchLink)), name_(std::move(name))
{
    // Must be set before listen(), since it decides the permissions the socket is created with.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket *socket = server_.nextPendingConnection())
            take(socket);
    });
}

LinkInbox::~LinkInbox() = default;

std::optional<QString> LinkInbox::defaultName()
{
    const std::optional<QString> folder = privateSocketFolder(SocketFolders::ofThisUser());
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/kuvra-work.links");
}

std::optional<QUrl> LinkInbox::linkIn(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments.at(i), QUrl::StrictMode);
        // Strict parsing refuses malformed text instead of repairing it. The other tests pass over
        // ordinary arguments: --verbose has no scheme, and kuvra:join has a scheme but no host.
        if (url.isValid() && !url.scheme().isEmpty() && !url.isLocalFile() && !url.host().isEmpty())
            return url;
    }
    return std::nullopt;
}

bool LinkInbox::listen()
{
    if (server_.isListening())
        return true;
    if (name_.isEmpty())
        return false;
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
    // One byte more than allowed, 8193, keeps the socket's buffer bounded while an overlong line
    // can still be noticed.
    socket->setReadBufferSize(maxLinkBytes + 1);
    // Shared between the copies of the lambda, so a line that arrives in pieces adds up from one
    // readyRead to the next.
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
        const QByteArray line = received->left(end);
        // The line is dropped once taken, so a further readyRead cannot publish it twice; whatever
        // followed the newline goes with it.
        received->clear();
        socket->disconnectFromServer();
        // An empty line is a start without a link.
        if (line.isEmpty()) {
            emit forwardAsked();
            return;
        }
        const QUrl link(QString::fromUtf8(line), QUrl::StrictMode);
        // Text that is no URL with a scheme is dropped without a signal. Unlike linkIn(), this
        // does not ask for a host.
        if (link.isValid() && !link.scheme().isEmpty()) {
            links_->publish(link);
            emit forwardAsked();
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    // Deletion is deferred to the event loop, so the socket still exists when read() returns after
    // ending the connection.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes may have come in before readyRead was connected, and no new signal would announce
    // them.
    if (socket->bytesAvailable() > 0)
        read();
}

QCoro::Task<std::optional<QUrl>> LinkInbox::initialLink()
{
    co_return launchLink_;
}

namespace {

// Sends one line to the running program's inbox; false when none took it.
bool sendLine(const QByteArray &line, const std::optional<QString> &name)
{
    const QByteArray bytes = line + '\n';
    // The newline counts towards the limit, as it does in take(): a link of 8191 bytes goes
    // through, one of 8192 does not.
    if (!name || bytes.size() > LinkInbox::maxLinkBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(*name);
    if (!socket.waitForConnected(kHandOverMilliseconds))
        return false;
    socket.write(bytes);
    // write() may only queue the bytes; this wait sends them without needing a running event loop.
    if (!socket.waitForBytesWritten(kHandOverMilliseconds))
        return false;
    // What was written stays for the running program to read after this end closes.
    socket.disconnectFromServer();
    return true;
}

} // namespace

bool handOver(const QUrl &link, const std::optional<QString> &name)
{
    const QByteArray encoded = link.toEncoded();
    // An empty line means no link.
    if (encoded.isEmpty())
        return false;
    return sendLine(encoded, name);
}

bool askForward(const std::optional<QString> &name)
{
    // Goes out as a lone newline, which take() answers with forwardAsked() and no link.
    return sendLine(QByteArray(), name);
}

void bringForward()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<QMainWindow *>(widget);
        if (!window || !window->isVisible())
            continue;
        // Only the minimised bit is cleared, so a maximised window stays maximised.
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->raise();
        window->activateWindow();
    }
}

LinkStart startLinkInbox(const QStringList &arguments, const std::optional<QString> &name)
{
    const std::optional<QUrl> link = LinkInbox::linkIn(arguments);
    if (!name) {
        qInfo() << "Links are neither handed over nor taken: this user has no private folder for the socket";
        return {.handedOver = false, .inbox = std::make_shared<LinkInbox>(link, QString())};
    }
    // Failure here is an ordinary outcome: with no program answering, a timeout or an overlong
    // link, this start goes on and keeps the link as its own launch link.
    if (link ? handOver(*link, name) : askForward(name))
        return {.handedOver = true, .inbox = nullptr};
    auto inbox = std::make_shared<LinkInbox>(link, *name);
    // The inbox is returned even when it does not listen: initialLink() still answers, only later
    // links stay away.
    if (!inbox->listen())
        qInfo() << "Another Kuvra Work takes the links of this user";
    return {.handedOver = false, .inbox = inbox};
}

} // namespace kuvra
