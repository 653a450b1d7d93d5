#pragma once

#include "fixtures/test_company.h"
#include "relay/test_relay.h"
#include "sync/session.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <string>

namespace kuvra::testing {

// The owner's device: its chain and its key, as a session identity.
SessionIdentity ownerIdentity(const TestCompany &company);

struct DeviceSetup {
    SessionOptions options;
    CertificateDirectory *directory = nullptr;
    CertificateDirectory::RevokedProvider revoked;
};

// The owner's device connecting to the test Head over TCP on 127.0.0.1 and shaking hands.
QCoro::Task<std::unique_ptr<SecureSession>> openOverTcp(quint16 port, const TestCompany &company,
                                                        DeviceSetup setup = {});
// The same through the test relay, dialling point with the company's first relay token.
QCoro::Task<std::unique_ptr<SecureSession>> openAtRelay(const TestRelay &relay, QString point,
                                                        const TestCompany &company,
                                                        DeviceSetup setup = {});

// Runs a handshake that must fail and gives the SessionRejected message.
std::string rejectionOf(QCoro::Task<std::unique_ptr<SecureSession>> handshake);

} // namespace kuvra::testing
