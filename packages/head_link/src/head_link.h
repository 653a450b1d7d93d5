#pragma once

#include "head_link/device_enrolment.h"
#include "head_link/head_locator.h"
#include "sync/certificate.h"
#include "sync/clock.h"
#include "sync/random_source.h"
#include "sync/relay_token.h"
#include "sync/session.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace kuvra {

class DeviceSigner;

struct HeadLinkOptions {
    // The candidates' sources in order; without them, the enrolment's hosts on the default port.
    std::optional<QList<std::shared_ptr<HeadLocator>>> locators;
    std::shared_ptr<CertificateDirectory> directory;
    CertificateDirectory::RevokedProvider revoked;
    TokenWallet tokens = TokenWallet();
    Clock *clock = &Clock::system();
    RandomSource *random = &RandomSource::secure();
    // Whom the relay connection trusts; the platform's certificate checks always apply.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
};

// Finds this device's Head, over the local network or through the relay, and opens a session
// to it. The way that worked last is tried first next time. Sessions belong to the caller.
class HeadLink {
public:
    static constexpr std::chrono::seconds tryLimit{3};

    HeadLink(std::shared_ptr<DeviceSigner> signer, DeviceEnrolment enrolment,
             HeadLinkOptions options = {});
    ~HeadLink();
    HeadLink(const HeadLink &) = delete;
    HeadLink &operator=(const HeadLink &) = delete;

    // A session whose peer is this device's Head. Fails with the last failure of any try, or
    // with SocketError "No head found" when there was nothing to try.
    QCoro::Task<std::unique_ptr<SecureSession>> connect();
    SessionIdentity identity() const;
    // The device key the link proves itself with; a calls client over its sessions signs with it.
    std::shared_ptr<DeviceSigner> signer() const;
    // Stops every locator, one after another.
    QCoro::Task<void> close();

    const DeviceEnrolment &enrolment() const;
    // Later connections use the new enrolment (a newer company secret) and relay.
    void setEnrolment(DeviceEnrolment enrolment);
    void setRelay(std::optional<QUrl> relay);
    // The relay the next connection attempt uses.
    const std::optional<QUrl> &relay() const;

    TokenWallet &tokens();
    std::optional<HeadCandidate> lastGood() const;
    bool preferRelay() const;

    struct State;

private:
    // Shared with running connects, so that a link dropped mid-connect leaves them sound.
    std::shared_ptr<State> state_;
};

// The branch Head that issued this device's certificate, when it was one.
std::optional<QString> expectedHead(const CertificateChain &chain);

// The times whose UTC days the relay way tries, today's first: the day before as well in the
// first half hour after midnight, the day after in the last half hour before it.
QList<std::int64_t> relayDays(std::int64_t nowMs);

} // namespace kuvra
