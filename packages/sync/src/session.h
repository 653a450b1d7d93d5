#pragma once

#include "certificate.h"
#include "clock.h"
#include "company_secret.h"
#include "event_stream.h"
#include "frame_channel.h"
#include "random_source.h"

#include <nlohmann/json.hpp>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

namespace kuvra {

class DeviceSigner;
class FrameReader;

// What a session carries, named by its first frame.
enum class SessionPurpose { sync, calls };

QString purposeName(SessionPurpose purpose);
// {"t": "open", "for": <name>}, sent as canonical JSON before anything else.
nlohmann::json purposeRecord(SessionPurpose purpose);

// Who this device is in a handshake: its chain (leaf first, as enrolled) and the key that the
// leaf certifies.
class SessionIdentity {
public:
    // ArgumentError "The chain does not certify this signer" unless the leaf names the signer's
    // device and carries exactly its public key.
    SessionIdentity(CertificateChain chain, std::shared_ptr<DeviceSigner> signer);

    const CertificateChain &chain() const { return chain_; }
    DeviceSigner &signer() const { return *signer_; }

private:
    CertificateChain chain_;
    std::shared_ptr<DeviceSigner> signer_;
};

struct SessionOptions {
    Clock *clock = &Clock::system();
    RandomSource *random = &RandomSource::secure();
};

// An end-to-end encrypted, mutually authenticated channel to the Head (or a branch head). Every
// frame is sealed under its direction's key with that direction's counter as nonce, so a
// replayed, dropped or reordered frame cannot be opened.
class SecureSession {
public:
    // Made by initiateSession once the handshake is done; reader is the handshake's own, so
    // that frames the peer sent early are read first.
    SecureSession(std::unique_ptr<FrameChannel> channel, std::unique_ptr<FrameReader> reader,
                  CertificateChain peerChain, QByteArray sendKey, QByteArray receiveKey);
    ~SecureSession();
    SecureSession(const SecureSession &) = delete;
    SecureSession &operator=(const SecureSession &) = delete;

    // The first certificate of the peer's verified chain.
    const DeviceCertificate &peer() const;
    const CertificateChain &peerChain() const;

    // Opened frames in arrival order, for one listener. Carries SessionRejected "Bad frame: …"
    // and ends when a frame does not open or the channel fails; ends when the channel ends.
    EventStream<QByteArray> &incoming();

    // Seals and hands one frame to the channel, after every send asked for before it. Fails
    // with that frame's own error only.
    QCoro::Task<void> send(QByteArray plaintext);

    // Waits for every send queued before it, then closes the channel. Safe to repeat.
    QCoro::Task<void> close();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Runs the device's side of the handshake over channel and returns the open session. Without a
// directory the peer's chain is checked against anchor; with one, the directory's own chain for
// the peer is taken. Fails with SessionRejected after stopping the reader and closing the
// channel.
QCoro::Task<std::unique_ptr<SecureSession>>
initiateSession(std::unique_ptr<FrameChannel> channel, TrustAnchor anchor,
                CertificateDirectory *directory, SessionIdentity identity,
                CertificateDirectory::RevokedProvider revoked, CompanySecret secret,
                SessionOptions options = {});

// How long the device waits for the responder's hello.
inline constexpr std::chrono::seconds handshakeLimit{10};

} // namespace kuvra
