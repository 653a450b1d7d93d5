#pragma once

#include "head_link/dns_sd_browser.h"
#include "head_link/device_state.h"
#include "head_link/shell_link.h"
#include "sync/clock.h"

#include <QSslConfiguration>

#include <functional>
#include <memory>

namespace kuvra {

// What the link of an enrolled computer is built with besides its stored state. Production keeps
// the defaults; tests give their clock, the test CA and a browse of their own.
struct LinkForOptions {
    Clock *clock = &Clock::system();
    QSslConfiguration relayTls = QSslConfiguration::defaultConfiguration();
    // Without one, Head addresses are browsed through the machine's mDNS daemon.
    DnsSdBrowserFactory mdns;
};

// The link of an enrolled computer: the enrolled addresses on port 7474, then the Head's mDNS
// announcements, then the enrolment's relay. onEnrolment receives the enrolment with a newer
// company secret; onTokens the relay tokens still held after every change of the wallet. The
// link is not opened here. Fails as opening the device key fails.
std::unique_ptr<ShellLink> linkFor(const ShellState &state, ShellLink::EnrolmentCallback onEnrolment,
                                   std::function<void(QList<RelayToken>)> onTokens,
                                   LinkForOptions options = {});

} // namespace kuvra
