#include "session.h"

#include "crypto_util.h"
#include "errors.h"
#include "frame_reader.h"
#include "secret_bytes.h"
#include "serial_chain.h"
#include "signing.h"

namespace kuvra {

QString purposeName(SessionPurpose purpose)
{
    switch (purpose) {
    case SessionPurpose::sync:
        return QStringLiteral("sync");
    case SessionPurpose::calls:
        return QStringLiteral("calls");
    }
    return {};
}

nlohmann::json purposeRecord(SessionPurpose purpose)
{
    return {{"t", "open"}, {"for", purposeName(purpose).toStdString()}};
}

SessionIdentity::SessionIdentity(CertificateChain chain, std::shared_ptr<DeviceSigner> signer)
    : chain_(std::move(chain)), signer_(std::move(signer))
{
    if (!signer_ || chain_.isEmpty() || chain_.first().device != signer_->deviceId()
        || chain_.first().key != signer_->publicKey())
        throw ArgumentError("The chain does not certify this signer", "chain");
}

struct SecureSession::State {
    std::unique_ptr<FrameChannel> channel;
    std::unique_ptr<FrameReader> reader;
    CertificateChain peerChain;
    // Wiped when the session's state goes.
    SecretBytes sendKey;
    SecretBytes receiveKey;
    std::uint64_t sendCounter = 0;
    std::uint64_t receiveCounter = 0;
    EventStream<QByteArray> incoming;
    SerialChain sends;
    bool closed = false;
};

namespace {

using State = SecureSession::State;

// The one loop that opens the peer's frames, in arrival order, on the handshake's reader. It
// holds the state itself, so the session may go while it waits.
QCoro::Task<void> readFrames(std::shared_ptr<State> state)
{
    std::string failure;
    try {
        while (true) {
            auto next = state->reader->next();
            std::optional<QByteArray> frame = co_await std::move(next);
            if (!frame) {
                state->incoming.finish();
                co_return;
            }
            QByteArray plaintext =
                open(borrow(state->receiveKey), *frame, counterNonce(state->receiveCounter));
            ++state->receiveCounter;
            state->incoming.push(std::move(plaintext));
        }
    } catch (const std::exception &error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown failure";
    }
    // A frame that does not open was damaged, replayed, dropped or reordered on the way: nothing
    // after it can be trusted to be in order, so the session ends here.
    state->closed = true;
    state->reader->stop();
    auto closing = state->channel->close();
    co_await std::move(closing);
    state->incoming.fail(std::make_exception_ptr(SessionRejected("Bad frame: " + failure)));
}

QCoro::Task<void> sealAndSend(std::shared_ptr<State> state, QByteArray plaintext)
{
    if (state->closed)
        throw StateError("The session is closed");
    const std::uint64_t counter = state->sendCounter++;
    state->channel->send(seal(borrow(state->sendKey), counterNonce(counter), plaintext));
    co_return;
}

QCoro::Task<void> closeNow(std::shared_ptr<State> state)
{
    state->closed = true;
    state->reader->stop();
    auto closing = state->channel->close();
    co_await std::move(closing);
}

} // namespace

SecureSession::SecureSession(std::unique_ptr<FrameChannel> channel,
                             std::unique_ptr<FrameReader> reader, CertificateChain peerChain,
                             QByteArray sendKey, QByteArray receiveKey)
    : state_(std::make_shared<State>())
{
    state_->channel = std::move(channel);
    state_->reader = std::move(reader);
    state_->peerChain = std::move(peerChain);
    state_->sendKey = secretBytes(sendKey);
    state_->receiveKey = secretBytes(receiveKey);
    wipe(sendKey);
    wipe(receiveKey);
    readFrames(state_);
}

SecureSession::~SecureSession()
{
    // Stopping the reader ends the reading loop, which may let go of the last other reference
    // while stop() is still on the stack.
    const auto state = state_;
    state->closed = true;
    state->reader->stop();
}

const DeviceCertificate &SecureSession::peer() const
{
    return state_->peerChain.first();
}

const CertificateChain &SecureSession::peerChain() const
{
    return state_->peerChain;
}

EventStream<QByteArray> &SecureSession::incoming()
{
    return state_->incoming;
}

QCoro::Task<void> SecureSession::send(QByteArray plaintext)
{
    auto state = state_;
    auto sending = state->sends.run<void>(
        [state, plaintext = std::move(plaintext)] { return sealAndSend(state, plaintext); });
    co_await std::move(sending);
}

QCoro::Task<void> SecureSession::close()
{
    auto state = state_;
    auto closing = state->sends.run<void>([state] { return closeNow(state); });
    co_await std::move(closing);
}

} // namespace kuvra
