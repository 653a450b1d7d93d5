#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace kuvra::testing {

// A certificate authority made for this test run only and a server certificate it issued for
// 127.0.0.1 and localhost. Nothing outside the tests ever trusts it.
struct TestCertificates {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;

    // Made once per process, on first use.
    static const TestCertificates &get();

    // The platform's default TLS configuration plus trust in the test authority, for clients.
    QSslConfiguration clientConfiguration() const;
    // What a TLS server on 127.0.0.1 presents.
    QSslConfiguration serverConfiguration() const;
};

} // namespace kuvra::testing
