#pragma once

#include "person/join_links.h"

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace kuvra {

// The desktop's deep links: the link given on the command line ("kuvra-work <url>"), and the
// links that later starts of the program hand over through a local socket only this user can
// reach.
class LinkInbox final : public QObject, public DeepLinks {
    Q_OBJECT
public:
    // The most a hand-over may carry, in bytes.
    static constexpr qsizetype maxLinkBytes = 8192;

    LinkInbox(std::optional<QUrl> launchLink, QString name, QObject *parent = nullptr);
    ~LinkInbox() override;

    // The socket of this user's inbox, in the user's runtime folder.
    static QString defaultName();
    // The first argument after the program's name that is a URL with a scheme.
    static std::optional<QUrl> linkIn(const QStringList &arguments);

    // Starts taking hand-overs; false when the socket cannot be made. A socket left by a program
    // that ended is replaced.
    bool listen();
    bool listening() const { return server_.isListening(); }

    QCoro::Task<std::optional<QUrl>> initialLink() override;
    std::shared_ptr<Broadcast<QUrl>> laterLinks() override { return links_; }

private:
    void take(class QLocalSocket *socket);

    std::optional<QUrl> launchLink_;
    QString name_;
    QLocalServer server_;
    std::shared_ptr<Broadcast<QUrl>> links_ = std::make_shared<Broadcast<QUrl>>();
};

// Hands link to the inbox of the program already running for this user; false when none took it.
bool handOver(const QUrl &link, const QString &name = LinkInbox::defaultName());

// What a start of the program does with its links. With a link and a program already running,
// the link goes to that program and this start should end (handedOver). Otherwise this start
// keeps the inbox, listening unless another program holds it.
struct LinkStart {
    bool handedOver = false;
    std::shared_ptr<LinkInbox> inbox;
};
LinkStart startLinkInbox(const QStringList &arguments, const QString &name = LinkInbox::defaultName());

} // namespace kuvra
