#pragma once

#include "head_link/dns_sd_browser.h"

#include <QByteArray>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

struct AvahiClient;
struct AvahiServiceBrowser;
struct AvahiServiceResolver;

namespace kuvra {

class AvahiQtPoll;

// DNS-SD through the machine's Avahi daemon, on the Qt event loop. A service seen on several
// interfaces or protocols is one service: found on each sighting, resolved on all of them with
// its addresses gathered, and lost when the last sighting goes.
class AvahiBrowser final : public DnsSdBrowser {
public:
    explicit AvahiBrowser(const QString &serviceType);
    ~AvahiBrowser() override;
    AvahiBrowser(const AvahiBrowser &) = delete;
    AvahiBrowser &operator=(const AvahiBrowser &) = delete;

    void subscribe(DnsSdEvents events) override;
    // StateError with Avahi's text when the daemon cannot be reached or will not browse.
    void start() override;
    void resolve(const QString &name) override;
    void stop() override;

    struct Sighting {
        int interface;
        int protocol;
        QByteArray domain;
        bool resolving = false;
    };
    struct Service {
        std::vector<Sighting> sightings;
        QStringList addresses;
        int port = 0;
    };

    // Called from Avahi's callbacks.
    void clientFailed();
    void sighted(const QString &name, Sighting sighting);
    void sightingGone(const QString &name, const Sighting &sighting);
    void answered(AvahiServiceResolver *resolver, const QString &name, const QString *address, int port);

private:
    void freeLookups();

    QByteArray type_;
    DnsSdEvents events_;
    std::unique_ptr<AvahiQtPoll> poll_;
    AvahiClient *client_ = nullptr;
    AvahiServiceBrowser *browser_ = nullptr;
    std::vector<AvahiServiceResolver *> resolvers_;
    std::map<QString, Service> services_;
};

} // namespace kuvra
