/*
 * Keeps a list of Heads announced over mDNS, fed by a DNS-SD browser. The browser's callbacks lead
 * each found service to a resolve, and resolved and lost then edit found_, which find copies out
 * without waiting for the network. The first find may therefore return nothing while later ones
 * do. Stopping, destruction and a failed start all go through stopNow, after which another find
 * starts a new browse.
 */
#include "mdns_locator.h"

#include "avahi_browser.h"

#include <algorithm>

namespace kuvra {

MdnsHeadLocator::MdnsHeadLocator(DnsSdBrowserFactory factory)
    : factory_(factory ? std::move(factory) : DnsSdBrowserFactory([](const QString &type) {
          return std::unique_ptr<DnsSdBrowser>(std::make_unique<AvahiBrowser>(type));
      }))
{
}

MdnsHeadLocator::~MdnsHeadLocator()
{
    stopNow();
}

QCoro::Task<QList<HeadCandidate>> MdnsHeadLocator::find()
{
    if (!discovery_) {
        try {
            start();
        } catch (...) {
            // No mDNS on this machine is an ordinary setting: the other ways still work.
            stopNow();
        }
    }
    QList<HeadCandidate> candidates;
    for (const auto &[name, candidate] : found_)
        candidates.append(candidate);
    co_return candidates;
}

QCoro::Task<void> MdnsHeadLocator::stop()
{
    stopNow();
    co_return;
}

void MdnsHeadLocator::start()
{
    // Stored before it is started, so that stopNow can also clear up a browser whose start threw.
    discovery_ = factory_(headServiceType);
    DnsSdBrowser *browser = discovery_.get();
    // Subscribed before start, so that no early announcement is missed.
    discovery_->subscribe({
        [browser](const QString &name) { browser->resolve(name); },
        [this](const QString &name, const QStringList &addresses, int port) {
            resolved(name, addresses, port);
        },
        [this](const QString &name) { lost(name); },
    });
    discovery_->start();
}

void MdnsHeadLocator::stopNow()
{
    // Taken out of the member first, so browsing() is already false while the browser is being
    // stopped.
    std::unique_ptr<DnsSdBrowser> browser = std::move(discovery_);
    // Without a browse nothing would report these services gone, so they go now.
    found_.clear();
    if (!browser)
        return;
    // The callbacks set in start capture this, so they are withdrawn before the browser stops.
    browser->subscribe({});
    try {
        browser->stop();
    } catch (...) {
        // The browse is dropped either way.
    }
}

void MdnsHeadLocator::resolved(const QString &name, const QStringList &addresses, int port)
{
    // An empty result leaves an address learned earlier in place.
    if (addresses.isEmpty())
        return;
    const auto ipv4 = std::find_if(addresses.begin(), addresses.end(),
                                   [](const QString &address) { return !address.contains(u':'); });
    const HeadCandidate candidate{ipv4 != addresses.end() ? *ipv4 : addresses.first(), port};
    const auto known = std::find_if(found_.begin(), found_.end(),
                                    [&](const auto &entry) { return entry.first == name; });
    if (known != found_.end())
        known->second = candidate;
    else
        found_.emplace_back(name, candidate);
}

void MdnsHeadLocator::lost(const QString &name)
{
    std::erase_if(found_, [&](const auto &entry) { return entry.first == name; });
}

} // namespace kuvra
