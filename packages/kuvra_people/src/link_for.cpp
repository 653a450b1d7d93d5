/*
 * Builds the link in two layers: a HeadLink that receives the locators, relay tokens, clock and
 * TLS settings, and a ShellLink around it that receives the enrolment callback.
 */
#include "link_for.h"

#include "head_link/head_link.h"
#include "head_link/head_locator.h"
#include "head_link/mdns_locator.h"

namespace kuvra {

std::unique_ptr<ShellLink> linkFor(const ShellState &state, ShellLink::EnrolmentCallback onEnrolment,
                                   std::function<void(QList<RelayToken>)> onTokens, LinkForOptions options)
{
    // Taken before anything else is built, so a key that cannot be opened ends the call with no
    // link made.
    std::shared_ptr<DeviceSigner> signer = state.key();
    const DeviceEnrolment &enrolment = state.enrolment();

    HeadLinkOptions linkOptions;
    linkOptions.locators = QList<std::shared_ptr<HeadLocator>>{
        std::make_shared<EnrolledHosts>(enrolment.hosts(), 7474),
        std::make_shared<MdnsHeadLocator>(std::move(options.mdns)),
    };
    linkOptions.tokens = TokenWallet(state.tokens(), std::move(onTokens));
    // A plain pointer handed to both layers, so nothing here keeps the clock alive.
    linkOptions.clock = options.clock;
    linkOptions.tls = std::move(options.relayTls);
    auto link = std::make_unique<HeadLink>(std::move(signer), enrolment, std::move(linkOptions));
    return std::make_unique<ShellLink>(std::move(link), std::move(onEnrolment), ShellLinkOptions{options.clock});
}

} // namespace kuvra
