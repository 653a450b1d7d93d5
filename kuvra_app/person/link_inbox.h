#pragma once

#include "person/join_links.h"

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace kuvra {

// The folder of this user's own sockets: the runtime folder when it is one only this user can
// reach, else a folder of this user's own in the shared temporary folder, made for it and
// checked. None (with the reason logged) when neither holds: a name in a folder that others can
// write to could be taken by another user first.
struct SocketFolders {
    QString runtime; // XDG_RUNTIME_DIR, empty when unset
    QString shared;  // the shared temporary folder that may hold this user's own folder
    uint user = 0;   // the user the folder must belong to

    // This process's places and user.
    static SocketFolders ofThisUser();
};
std::optional<QString> privateSocketFolder(const SocketFolders &places);

// The desktop's deep links: the link given on the command line ("kuvra-work <url>"), and the
// links that later starts of the program hand over through a local socket only this user can
// reach. A later start without a link asks over the same socket for the running program to come
// forward, so that a user runs one Kuvra Work (and a till opens its database once).
class LinkInbox final : public QObject, public DeepLinks {
    Q_OBJECT
public:
    // The most a hand-over may carry, in bytes.
    static constexpr qsizetype maxLinkBytes = 8192;

    // name is the socket's; an empty one takes no hand-overs.
    LinkInbox(std::optional<QUrl> launchLink, QString name, QObject *parent = nullptr);
    ~LinkInbox() override;

    // The socket of this user's inbox, in a folder only this user can reach; none without one.
    static std::optional<QString> defaultName();
    // The first argument after the program's name that is a URL with a scheme.
    static std::optional<QUrl> linkIn(const QStringList &arguments);

    // Starts taking hand-overs; false when the socket cannot be made. A socket left by a program
    // that ended is replaced.
    bool listen();
    bool listening() const { return server_.isListening(); }

    QCoro::Task<std::optional<QUrl>> initialLink() override;
    std::shared_ptr<Broadcast<QUrl>> laterLinks() override { return links_; }

signals:
    // A later start handed over, with a link or without: the program should come forward.
    void forwardAsked();

private:
    void take(class QLocalSocket *socket);

    std::optional<QUrl> launchLink_;
    QString name_;
    QLocalServer server_;
    std::shared_ptr<Broadcast<QUrl>> links_ = std::make_shared<Broadcast<QUrl>>();
};

// Hands link to the inbox of the program already running for this user; false when none took it.
bool handOver(const QUrl &link, const std::optional<QString> &name = LinkInbox::defaultName());
// Asks the program already running for this user to come forward; false when none took it.
bool askForward(const std::optional<QString> &name = LinkInbox::defaultName());

// Brings this program's visible main windows to the front, out of the minimised state.
void bringForward();

// What a start of the program does with its links. With a program already running, the link (or,
// without one, the wish to see it) goes to that program and this start should end (handedOver).
// Otherwise this start keeps the inbox, listening unless another program holds it. Without a
// socket name nothing is handed over or taken.
struct LinkStart {
    bool handedOver = false;
    std::shared_ptr<LinkInbox> inbox;
};
LinkStart startLinkInbox(const QStringList &arguments,
                         const std::optional<QString> &name = LinkInbox::defaultName());

} // namespace kuvra
