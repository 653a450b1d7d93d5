#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kuvra {

// What a DNS-SD browse reports, by service name.
struct DnsSdEvents {
    std::function<void(const QString &name)> found;
    // Every address known for the service so far, in the order they were learnt.
    std::function<void(const QString &name, const QStringList &addresses, int port)> resolved;
    std::function<void(const QString &name)> lost;
};

// A browse for one service type on the local network. Events arrive on the event loop that
// started it, never from inside start, resolve or stop.
class DnsSdBrowser {
public:
    virtual ~DnsSdBrowser() = default;

    // Where later events go; empty callbacks drop them.
    virtual void subscribe(DnsSdEvents events) = 0;
    // Throws when the browse cannot run (no mDNS service on this machine, for one).
    virtual void start() = 0;
    // Asks for the addresses and port of a found service; the answer comes as resolved.
    virtual void resolve(const QString &name) = 0;
    // Ends the browse and frees what it holds; no event follows.
    virtual void stop() = 0;
};

using DnsSdBrowserFactory = std::function<std::unique_ptr<DnsSdBrowser>(const QString &serviceType)>;

} // namespace kuvra
