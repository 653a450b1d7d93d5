/*
 * Opens device-side sessions for tests. Each opener makes a frame channel, a loopback socket or
 * one dialled through the relay, then passes it to initiateSession with the owner's identity, the
 * company's anchor and secret, and the caller's setup. rejectionOf takes such a task and turns the
 * failure it expects into a message to compare.
 */
#include "session_helpers.h"

#include "relay/test_certificates.h"
#include "support/run_task.h"
#include "sync/errors.h"
#include "sync/relay_channel.h"
#include "sync/socket_channel.h"

#include <gtest/gtest.h>

namespace kuvra::testing {

using namespace std::chrono_literals;

SessionIdentity ownerIdentity(const TestCompany &company)
{
    return SessionIdentity(company.owner.chain, std::make_shared<P256SoftwareKey>(company.owner.key));
}

// The company is held by reference while the coroutine is suspended, so it must outlive the task.
// The setup is taken by value, so a temporary will do for it, but the directory it points to must
// also live on.
QCoro::Task<std::unique_ptr<SecureSession>> openOverTcp(quint16 port, const TestCompany &company,
                                                        DeviceSetup setup)
{
    auto connecting = SocketFrameChannel::connect("127.0.0.1", port, 3s);
    std::unique_ptr<FrameChannel> channel = co_await std::move(connecting);
    auto handshake = initiateSession(std::move(channel), company.anchor, setup.directory,
                                     ownerIdentity(company), setup.revoked, company.secret,
                                     setup.options);
    std::unique_ptr<SecureSession> session = co_await std::move(handshake);
    co_return session;
}

QCoro::Task<std::unique_ptr<SecureSession>> openAtRelay(const TestRelay &relay, QString point,
                                                        const TestCompany &company,
                                                        DeviceSetup setup)
{
    RelayOptions options;
    options.tls = TestCertificates::get().clientConfiguration();
    auto dialling = dialRelay(relay.url(), point, company.tokens.first(), options);
    std::unique_ptr<FrameChannel> channel = co_await std::move(dialling);
    auto handshake = initiateSession(std::move(channel), company.anchor, setup.directory,
                                     ownerIdentity(company), setup.revoked, company.secret,
                                     setup.options);
    std::unique_ptr<SecureSession> session = co_await std::move(handshake);
    co_return session;
}

// Only SessionRejected is caught; another exception passes through to the test. If the session
// opens after all, a non-fatal failure is recorded and the empty string goes back to the caller's
// own comparison.
std::string rejectionOf(QCoro::Task<std::unique_ptr<SecureSession>> handshake)
{
    try {
        runTask(std::move(handshake));
    } catch (const SessionRejected &rejected) {
        return rejected.message();
    }
    ADD_FAILURE() << "The handshake did not fail";
    return {};
}

} // namespace kuvra::testing
