// The device's side of the session handshake: an ephemeral X25519 exchange bound to the
// company's pre-shared key and to both sides' certificate chains through a running transcript.
#include "session.h"

#include "bytes.h"
#include "canonical_json.h"
#include "crypto_util.h"
#include "errors.h"
#include "frame_reader.h"
#include "json_read.h"
#include "signing.h"

#include <botan/curve25519.h>

namespace kuvra {
namespace {

using Json = nlohmann::json;

// Every derived key and signature has its own label. Both box keys come from one secret, as do
// both traffic keys, so two equal labels would give both directions the same key. The signature
// labels keep one side's signature from passing as the other's. The two ends have to use the same
// bytes.
const QByteArray responderBoxLabel = "kuvra-sync-v1 responder box";
const QByteArray initiatorBoxLabel = "kuvra-sync-v1 initiator box";
const QByteArray initiatorToResponderLabel = "kuvra-sync-v1 initiator to responder";
const QByteArray responderToInitiatorLabel = "kuvra-sync-v1 responder to initiator";
const QByteArray responderSignatureLabel = "kuvra-sync-v1 responder";
const QByteArray initiatorSignatureLabel = "kuvra-sync-v1 initiator";

constexpr qsizetype keyLength = 32;
constexpr qsizetype nonceLength = 32;
constexpr qsizetype signatureLength = 64;

[[noreturn]] void reject(const std::string &message)
{
    throw SessionRejected(message);
}

// A byte value of a handshake message: "Missing <key>" when absent or not a string, "Bad <key>
// length" when it decodes to another length (any length when expected is negative).
QByteArray readBytes(const Json &message, const char *key, qsizetype expected)
{
    const auto found = message.find(key);
    if (found == message.end() || !found->is_string())
        reject(std::string("Missing ") + key);
    QByteArray value = bytes::fromBase64Url(found->get_ref<const std::string &>());
    // Only "box" is read with a negative length: its size depends on the chain inside, and a wrong
    // one fails later when the box is opened.
    if (expected >= 0 && value.size() != expected)
        reject(std::string("Bad ") + key + " length");
    return value;
}

// One handshake's key pair. publicKey is what the hello carries; key stays here for agree().
struct Ephemeral {
    std::unique_ptr<Botan::Curve25519_PrivateKey> key;
    QByteArray publicKey;
};

Ephemeral makeEphemeral(RandomSource &random)
{
    // The seed comes from the given RandomSource, not from Botan's generator, so the source set in
    // SessionOptions decides the whole key pair.
    const QByteArray seed = random.bytes(keyLength);
    Botan::secure_vector<uint8_t> secret(seed.begin(), seed.end());
    Ephemeral ephemeral;
    ephemeral.key = std::make_unique<Botan::Curve25519_PrivateKey>(secret);
    const std::vector<uint8_t> publicValue = ephemeral.key->public_value();
    ephemeral.publicKey = QByteArray(reinterpret_cast<const char *>(publicValue.data()),
                                     qsizetype(publicValue.size()));
    return ephemeral;
}

// X25519 gives all zeros for a low-order peer key, which would leave the session keyed by the
// pre-shared key alone; the library does not refuse it, so this does.
QByteArray agree(const Ephemeral &ephemeral, const QByteArray &peerKey)
{
    const Botan::secure_vector<uint8_t> shared = ephemeral.key->agree(
        reinterpret_cast<const uint8_t *>(peerKey.constData()), size_t(peerKey.size()));
    QByteArray dh(reinterpret_cast<const char *>(shared.data()), qsizetype(shared.size()));
    if (equalInConstantTime(dh, QByteArray(keyLength, '\0')))
        reject("Degenerate key exchange");
    return dh;
}

// What the handshake leaves for the session. The keys are named from this device's side: sendKey
// seals what it sends, receiveKey opens what it gets.
struct Keys {
    CertificateChain peerChain;
    QByteArray sendKey;
    QByteArray receiveKey;
};

// Takes its arguments by reference and suspends while waiting, so the caller must keep them alive
// until the task ends; initiateSession does so in its own coroutine frame. Failures leave as
// exceptions, and closing the channel is left to the caller.
QCoro::Task<Keys> runHandshake(FrameChannel &channel, FrameReader &reader,
                               const TrustAnchor &anchor, CertificateDirectory *directory,
                               const SessionIdentity &identity,
                               const CertificateDirectory::RevokedProvider &revoked,
                               const CompanySecret &secret, RandomSource &random)
{
    // 1. Hello.
    const Ephemeral ephemeral = makeEphemeral(random);
    const QByteArray nonce = random.bytes(nonceLength);
    // Kept as bytes because h1 must hash exactly what was sent.
    const QByteArray message1 = canonicalJsonBytes(Json{
        {"t", "hello"},
        {"v", 1},
        {"e", bytes::toBase64UrlText(ephemeral.publicKey)},
        {"n", bytes::toBase64UrlText(nonce)},
        {"p", bytes::toBase64UrlText(secret.pskId(nonce))},
    });
    channel.send(message1);

    // 2. The responder's hello.
    auto next = reader.next(handshakeLimit);
    // The task is awaited through a named local, so it is not a temporary inside the co_await
    // expression, where GCC 12 may destroy an operand twice (see SharedResult). The other awaits
    // here keep the same form.
    const FrameReader::Read read = co_await std::move(next);
    if (read.outcome == FrameReader::Outcome::TimedOut)
        reject("Handshake timeout");
    if (read.outcome == FrameReader::Outcome::Ended)
        reject("Channel closed");

    // 3. Its fields.
    const Json message2 = json::parse(read.frame);
    json::requireObject(message2, "hello");
    // The end() checks come before each dereference, so an absent "t" or "v" is answered with
    // "Expected hello".
    const auto type = message2.find("t");
    const auto version = message2.find("v");
    if (type == message2.end() || *type != "hello" || version == message2.end()
        || json::asInt(*version) != 1)
        reject("Expected hello");
    const QByteArray peerEphemeral = readBytes(message2, "e", keyLength);
    // Only presence and length are checked here. The value still counts, because "n" stays in
    // helloWithoutBox and so enters h2.
    readBytes(message2, "n", nonceLength);
    const QByteArray responderBox = readBytes(message2, "box", -1);

    // 4. Transcript and box keys. Every key but "box" enters h2 as received, so a responder that
    // hashed another hello ends up with other keys.
    const QByteArray h1 = hashOf({message1});
    Json helloWithoutBox = message2;
    helloWithoutBox.erase("box");
    const QByteArray h2 = hashOf({h1, canonicalJsonBytes(helloWithoutBox)});
    // Joins the ephemeral secret and the company's key, so neither alone yields a session key. The
    // same ikm is extracted twice, with h2 for the boxes and with h4 for the traffic.
    const QByteArray ikm = agree(ephemeral, peerEphemeral) + secret.sessionPsk();
    const QByteArray boxSecret = hkdfExtract(h2, ikm);
    const QByteArray responderBoxKey = hkdfExpand(boxSecret, responderBoxLabel, keyLength);
    const QByteArray initiatorBoxKey = hkdfExpand(boxSecret, initiatorBoxLabel, keyLength);

    // 5. The responder's identity box.
    QByteArray responderIdentity;
    // Another company secret or another transcript both give another key, so both end in this one
    // message. Nonce 0 can be fixed because each box key seals a single message.
    try {
        responderIdentity = open(responderBoxKey, responderBox, counterNonce(0), h2);
    } catch (const AuthenticationError &) {
        reject("Peer does not hold the company secret");
    }

    // 6. Its chain.
    const Json identityJson = json::parse(responderIdentity);
    json::requireObject(identityJson, "identity");
    CertificateChain peerChain;
    for (const Json &certificate : json::requireArrayField(identityJson, "chain"))
        peerChain.append(DeviceCertificate::fromJson(certificate));
    // Asked for at this point, so the check uses the revocations known now and not those from when
    // the session was requested. An empty provider means no device counts as revoked.
    const RevokedDevices revokedNow = revoked ? revoked() : RevokedDevices();
    try {
        if (directory)
            peerChain = directory->resolve(peerChain, revokedNow);
        else
            verifyChain(peerChain, anchor, revokedNow);
    } catch (const CertificateRejected &rejected) {
        // Rethrown as SessionRejected to keep the message as it is; initiateSession puts
        // "Malformed handshake: " before other errors.
        reject(rejected.message());
    }

    // 7. Its signature over h2.
    const QByteArray responderSignature = readBytes(identityJson, "sig", signatureLength);
    if (!verifyP256(peerChain.first().key, responderSignatureLabel + h2, responderSignature))
        reject("Bad handshake signature");

    // 8. This device's identity box.
    const QByteArray h3 = hashOf({h2, responderBox});
    // Signing and sending the chain come after the responder's box, chain and signature have
    // passed. A peer that fails one of them has received nothing but the hello.
    auto signing = identity.signer().sign(initiatorSignatureLabel + h3);
    const QByteArray signature = co_await std::move(signing);
    Json chain = Json::array();
    for (const DeviceCertificate &certificate : identity.chain())
        chain.push_back(certificate.toJson());
    const QByteArray initiatorBox =
        seal(initiatorBoxKey, counterNonce(0),
             canonicalJsonBytes(Json{{"chain", chain}, {"sig", bytes::toBase64UrlText(signature)}}), h3);
    channel.send(canonicalJsonBytes(Json{{"t", "auth"}, {"box", bytes::toBase64UrlText(initiatorBox)}}));

    // 9. Traffic keys.
    const QByteArray h4 = hashOf({h3, initiatorBox});
    const QByteArray trafficSecret = hkdfExtract(h4, ikm);
    // This side is the initiator, so its sending key takes the initiator-to-responder label; the
    // responder has to assign the two the other way round.
    co_return Keys{
        peerChain,
        hkdfExpand(trafficSecret, initiatorToResponderLabel, keyLength),
        hkdfExpand(trafficSecret, responderToInitiatorLabel, keyLength),
    };
}

} // namespace

QCoro::Task<std::unique_ptr<SecureSession>>
initiateSession(std::unique_ptr<FrameChannel> channel, TrustAnchor anchor,
                CertificateDirectory *directory, SessionIdentity identity,
                CertificateDirectory::RevokedProvider revoked, CompanySecret secret,
                SessionOptions options)
{
    auto reader = std::make_unique<FrameReader>(channel->incoming(), *options.clock);
    std::optional<Keys> keys;
    // C++ allows no co_await inside a catch handler, so the error is stored here and the channel
    // is closed after the try block.
    std::exception_ptr failure;
    try {
        auto handshake = runHandshake(*channel, *reader, anchor, directory, identity, revoked,
                                      secret, *options.random);
        keys.emplace(co_await std::move(handshake));
    } catch (const SessionRejected &) {
        // Caught first so that its message reaches the caller unchanged; the handler below would
        // wrap it.
        failure = std::current_exception();
    } catch (const std::exception &error) {
        failure = std::make_exception_ptr(
            SessionRejected(std::string("Malformed handshake: ") + error.what()));
    }
    if (failure) {
        reader->stop();
        auto closing = channel->close();
        // The close is awaited before the error is thrown, so a caller that sees the failure finds
        // the channel already closed.
        co_await std::move(closing);
        std::rethrow_exception(failure);
    }
    co_return std::make_unique<SecureSession>(std::move(channel), std::move(reader),
                                              std::move(keys->peerChain), std::move(keys->sendKey),
                                              std::move(keys->receiveKey));
}

} // namespace kuvra
