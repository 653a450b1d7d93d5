/*
 * Turns Avahi's C callbacks into found, resolved and lost events for named services. The free
 * functions at the top recover the browser from the userdata pointer and pass on copies of what
 * Avahi reports; the methods then update services_ and raise the events. start opens the client
 * and the browse, resolve opens one lookup per sighting, and stop undoes it all. Everything hangs
 * off the client, and the client off the poll, so they are released in the reverse order.
 */
#include "avahi_browser.h"

#include "avahi_qt_poll.h"
#include "sync/errors.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>

#include <net/if.h>

#include <algorithm>

namespace kuvra {
namespace {

AvahiBrowser &browserOf(void *userdata)
{
    return *static_cast<AvahiBrowser *>(userdata);
}

void onClient(AvahiClient *, AvahiClientState state, void *userdata)
{
    if (state == AVAHI_CLIENT_FAILURE)
        browserOf(userdata).clientFailed();
}

void onBrowse(AvahiServiceBrowser *, AvahiIfIndex interface, AvahiProtocol protocol,
              AvahiBrowserEvent event, const char *name, const char *, const char *domain,
              AvahiLookupResultFlags, void *userdata)
{
    // Avahi also reports progress and browse failures here, which say nothing about a single
    // service.
    if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
        return;
    const AvahiBrowser::Sighting sighting{interface, protocol, QByteArray(domain ? domain : "")};
    if (event == AVAHI_BROWSER_NEW)
        browserOf(userdata).sighted(QString::fromUtf8(name), sighting);
    else
        browserOf(userdata).sightingGone(QString::fromUtf8(name), sighting);
}

// A link-local IPv6 address is only reachable through the interface it was seen on.
QString addressText(const AvahiAddress &address, AvahiIfIndex interface)
{
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, &address);
    QString result = QString::fromLatin1(text);
    // Link-local is fe80::/10, so only the top two bits of the second byte count: fe80 and febf
    // match, fec0 does not. The interface is appended as a zone, as in fe80::1%eth0.
    const bool linkLocal = address.proto == AVAHI_PROTO_INET6 && address.data.ipv6.address[0] == 0xfe &&
                           (address.data.ipv6.address[1] & 0xc0) == 0x80;
    char name[IF_NAMESIZE] = {};
    if (linkLocal && interface >= 0 && if_indextoname(unsigned(interface), name))
        result += u'%' + QString::fromLatin1(name);
    return result;
}

void onResolve(AvahiServiceResolver *resolver, AvahiIfIndex interface, AvahiProtocol,
               AvahiResolverEvent event, const char *name, const char *, const char *, const char *,
               const AvahiAddress *address, uint16_t port, AvahiStringList *, AvahiLookupResultFlags,
               void *userdata)
{
    // Keeps the text alive for the duration of the answered call, which takes a pointer. A failed
    // lookup passes null and is still forwarded, because answered must free the resolver.
    std::optional<QString> text;
    if (event == AVAHI_RESOLVER_FOUND && address)
        text = addressText(*address, interface);
    browserOf(userdata).answered(resolver, QString::fromUtf8(name), text ? &*text : nullptr, port);
}

} // namespace

AvahiBrowser::AvahiBrowser(const QString &serviceType) : type_(serviceType.toUtf8()) {}

AvahiBrowser::~AvahiBrowser()
{
    stop();
}

void AvahiBrowser::subscribe(DnsSdEvents events)
{
    events_ = std::move(events);
}

void AvahiBrowser::start()
{
    // A second start is a no-op. clientFailed leaves client_ set, so starting afresh after a
    // daemon failure needs stop first.
    if (client_)
        return;
    poll_ = std::make_unique<AvahiQtPoll>();
    int error = 0;
    client_ = avahi_client_new(poll_->api(), AvahiClientFlags(0), &onClient, this, &error);
    if (!client_) {
        poll_.reset();
        throw StateError(std::string("mDNS unavailable: ") + avahi_strerror(error));
    }
    browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.constData(),
                                         nullptr, AvahiLookupFlags(0), &onBrowse, this);
    if (!browser_) {
        // The reason is read before stop, which frees the client that holds the error.
        const std::string reason = avahi_strerror(avahi_client_errno(client_));
        stop();
        throw StateError("mDNS browse refused: " + reason);
    }
}

// Safe to repeat: a sighting already being resolved is skipped, so a call made on a later sighting
// opens a lookup only for the new one. An unknown name or a stopped browser does nothing.
void AvahiBrowser::resolve(const QString &name)
{
    const auto service = services_.find(name);
    if (service == services_.end() || !client_)
        return;
    const QByteArray utf8 = name.toUtf8();
    for (Sighting &sighting : service->second.sightings) {
        if (sighting.resolving)
            continue;
        AvahiServiceResolver *resolver = avahi_service_resolver_new(
            client_, sighting.interface, sighting.protocol, utf8.constData(), type_.constData(),
            sighting.domain.constData(), AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), &onResolve, this);
        // The flag stays false here, so a later resolve tries this sighting again.
        if (!resolver)
            continue;
        sighting.resolving = true;
        resolvers_.push_back(resolver);
    }
}

void AvahiBrowser::stop()
{
    // Freeing the client would also free its browser and resolvers, so they go first, while the
    // pointers are still valid. The poll goes last because the client uses it until it is freed.
    freeLookups();
    services_.clear();
    if (client_)
        avahi_client_free(client_);
    client_ = nullptr;
    poll_.reset();
}

void AvahiBrowser::freeLookups()
{
    for (AvahiServiceResolver *resolver : resolvers_)
        avahi_service_resolver_free(resolver);
    resolvers_.clear();
    if (browser_)
        avahi_service_browser_free(browser_);
    browser_ = nullptr;
}

void AvahiBrowser::clientFailed()
{
    // The daemon went away: what it announced can no longer be trusted to be there.
    freeLookups();
    // The map is moved out before any event is raised, so a handler that calls back into this
    // object sees no services and can't disturb the loop.
    std::map<QString, Service> gone = std::move(services_);
    services_.clear();
    for (const auto &[name, service] : gone) {
        if (events_.lost)
            events_.lost(name);
    }
}

void AvahiBrowser::sighted(const QString &name, Sighting sighting)
{
    services_[name].sightings.push_back(std::move(sighting));
    if (events_.found)
        events_.found(name);
}

// Only the loss of the last sighting raises lost. With one service seen over IPv4 and IPv6, losing
// IPv4 merely drops that sighting, and the addresses gathered so far stay.
void AvahiBrowser::sightingGone(const QString &name, const Sighting &sighting)
{
    const auto service = services_.find(name);
    if (service == services_.end())
        return;
    std::erase_if(service->second.sightings, [&](const Sighting &held) {
        return held.interface == sighting.interface && held.protocol == sighting.protocol &&
               held.domain == sighting.domain;
    });
    if (!service->second.sightings.empty())
        return;
    // Erased before the event, so a handler that asks to resolve the name finds nothing.
    services_.erase(service);
    if (events_.lost)
        events_.lost(name);
}

void AvahiBrowser::answered(AvahiServiceResolver *resolver, const QString &name,
                            const QString *address, int port)
{
    // One answer is enough: the resolver goes before anyone hears of it.
    std::erase(resolvers_, resolver);
    avahi_service_resolver_free(resolver);
    const auto service = services_.find(name);
    // A failed lookup, or an answer for a service that has gone meanwhile, ends here with its
    // resolver already freed.
    if (!address || service == services_.end())
        return;
    // Each answer reports all addresses gathered so far, not just its own: two sightings with
    // different addresses raise resolved first with one and then with two. A repeated address is
    // kept once, and the latest port replaces the earlier one.
    if (!service->second.addresses.contains(*address))
        service->second.addresses.append(*address);
    service->second.port = port;
    if (events_.resolved)
        events_.resolved(name, service->second.addresses, port);
}

} // namespace kuvra
