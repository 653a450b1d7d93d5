#pragma once

#include "head/test_head.h"

namespace kuvra::testing {

// Everything a connection needs from its Head, fixed when the device comes.
struct HeadConnection::Setup {
    TrustAnchor anchor;
    CertificateChain chain; // the Head's own, leaf first
    P256SoftwareKey key;
    QList<CompanySecret> secrets;
    HandshakeFaults faults;
    CallScript script;
    Clock *clock;
    RandomSource *random;
    SyncService *sync = nullptr;
};

// The Head refusing what the device sent; the connection records the text and hangs up.
struct HeadRefusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The Head's side of the handshake on reader and channel. Nothing when the Head was told to
// stay silent; HeadRefusal when the device's part does not hold up.
QCoro::Task<std::optional<HandshakeRecord>> respond(FrameChannel &channel, FrameReader &reader,
                                                    const HeadConnection::Setup &setup);

} // namespace kuvra::testing
