// The Head's side of the session handshake, written from the protocol on its own: labels are
// spelled out here, and nothing of the device's handshake code is used.
#include "head/head_setup.h"

#include "sync/bytes.h"
#include "sync/canonical_json.h"
#include "sync/json_read.h"
#include "sync/crypto_util.h"
#include "sync/errors.h"

#include <botan/curve25519.h>

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

[[noreturn]] void refuse(const std::string &why)
{
    throw HeadRefusal(why);
}

QByteArray fromUtf8(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::string stdText(const QByteArray &data)
{
    return bytes::toStdString(bytes::toBase64Url(data));
}

// Refuses, naming the key, when the value is missing, is not a string or has the wrong size. A
// negative length skips the size check, as for the device's box.
QByteArray decoded(const Json &message, const char *key, qsizetype length)
{
    if (!message.contains(key) || !message[key].is_string())
        refuse(std::string("No ") + key);
    const QByteArray value = bytes::fromBase64Url(message[key].get<std::string>());
    if (length >= 0 && value.size() != length)
        refuse(std::string("Wrong length of ") + key);
    return value;
}

Json parseObject(const QByteArray &frame)
{
    Json value = json::parse(frame);
    if (!value.is_object())
        refuse("Not a JSON object");
    return value;
}

// The identifier depends on the device's nonce, so it can't be looked up directly: each secret
// computes its own for that nonce until one matches. The result refers into setup.secrets, which
// must outlive it.
const CompanySecret &secretNamed(const HeadConnection::Setup &setup, const QByteArray &nonce,
                                 const QByteArray &identifier)
{
    for (const CompanySecret &secret : setup.secrets) {
        if (secret.pskId(nonce) == identifier)
            return secret;
    }
    refuse("No secret of this company has that identifier");
}

// Serves the wrongGeneration fault: the keys then come from a secret the device did not name. It
// needs a setup with at least two generations and refuses otherwise.
const CompanySecret &anotherGeneration(const HeadConnection::Setup &setup, const CompanySecret &named)
{
    for (const CompanySecret &secret : setup.secrets) {
        if (secret.generation() != named.generation())
            return secret;
    }
    refuse("The Head holds a single generation");
}

// The Head of a company other than the device's, with a root of its own.
struct Identity {
    CertificateChain chain;
    P256SoftwareKey key;
};

// The chain is one certificate issued by a different root key. The returned key is the one in the
// certificate, so the handshake signature still matches it and only the company and root are
// foreign.
Identity otherCompanyHead()
{
    const P256SoftwareKey root = TestCompany::keyFor("root", 0x0ace);
    P256SoftwareKey key = TestCompany::keyFor("head-other", 0x0acf);
    DeviceCertificate certificate;
    certificate.company = "co-other";
    certificate.device = key.deviceId();
    certificate.role = DeviceRole::head;
    certificate.key = key.publicKey();
    certificate.issuer = "root";
    certificate.issued = TestCompany::issuedAt;
    return {{TestCompany::signedWith(certificate, root)}, key};
}

QByteArray boxKey(const QByteArray &prk, const char *label)
{
    return hkdfExpand(prk, QByteArray(label), 32);
}

} // namespace

// Takes the device's hello, answers with its own hello plus a sealed identity, then opens and
// checks the device's identity. The hashes h1 to h4 chain these steps together, so each key and
// signature depends on what went before. A bad message ends in HeadRefusal; the silent fault gives
// nullopt.
QCoro::Task<std::optional<HandshakeRecord>> respond(FrameChannel &channel, FrameReader &reader,
                                                    const HeadConnection::Setup &setup)
{
    const HandshakeFaults &faults = setup.faults;
    HandshakeRecord record;

    auto first = reader.next();
    const std::optional<QByteArray> message1 = co_await std::move(first);
    if (!message1)
        refuse("The device left before its hello");
    record.message1 = *message1;
    const Json hello = parseObject(*message1);
    // The five keys are t, v, e, n and p, so a hello with one key more is refused as well.
    if (hello.value("t", "") != "hello" || !hello.contains("v") || !hello["v"].is_number_integer()
        || hello["v"].get<int>() != 1 || hello.size() != 5)
        refuse("Not the device's hello");
    const QByteArray deviceEphemeral = decoded(hello, "e", 32);
    const QByteArray deviceNonce = decoded(hello, "n", 32);
    const QByteArray identifier = decoded(hello, "p", 8);
    const CompanySecret &named = secretNamed(setup, deviceNonce, identifier);
    record.generation = named.generation();
    // The record keeps the generation the device named, even when the fault makes another secret
    // supply the key material.
    const CompanySecret &used = faults.wrongGeneration ? anotherGeneration(setup, named) : named;
    if (faults.silent)
        co_return std::nullopt;

    // Its own hello.
    const QByteArray seed = setup.random->bytes(32);
    const QByteArray nonce = setup.random->bytes(32);
    const Botan::Curve25519_PrivateKey ephemeral(Botan::secure_vector<uint8_t>(seed.begin(), seed.end()));
    const std::vector<uint8_t> publicValue = ephemeral.public_value();
    QByteArray ownEphemeral(reinterpret_cast<const char *>(publicValue.data()), qsizetype(publicValue.size()));
    // Both ephemeral faults change only the value sent and hashed; the agreement below still uses
    // the real private key.
    if (faults.shortEphemeral)
        ownEphemeral.chop(1);
    if (faults.zeroEphemeral)
        ownEphemeral = QByteArray(32, '\0');
    Json reply = {{"t", "hello"}, {"v", faults.versionTwo ? 2 : 1}, {"e", stdText(ownEphemeral)}, {"n", stdText(nonce)}};
    // The copy splits what is sent from what is hashed: extraKeyHashed puts "x" into both, while
    // extraKeyNotHashed and floatValue touch only the reply.
    Json hashed = reply;
    if (faults.extraKeyHashed || faults.extraKeyNotHashed)
        reply["x"] = "extra";
    if (faults.extraKeyHashed)
        hashed["x"] = "extra";
    if (faults.floatValue)
        reply["f"] = 1.5;

    record.h1 = hashOf({record.message1});
    // Our hello is hashed without its box, because the box key is itself derived from h2.
    record.h2 = hashOf({record.h1, canonicalJsonBytes(hashed)});
    const Botan::secure_vector<uint8_t> shared = ephemeral.agree(
        reinterpret_cast<const uint8_t *>(deviceEphemeral.constData()), size_t(deviceEphemeral.size()));
    // The shared secret followed by the company's session key is extracted twice: with h2 for the
    // two box keys, and with h4 at the end for the traffic keys.
    const QByteArray ikm = QByteArray(reinterpret_cast<const char *>(shared.data()), qsizetype(shared.size()))
                           + used.sessionPsk();
    const QByteArray boxPrk = hkdfExtract(record.h2, ikm);
    record.responderBoxKey = boxKey(boxPrk, "kuvra-sync-v1 responder box");
    record.initiatorBoxKey = boxKey(boxPrk, "kuvra-sync-v1 initiator box");

    const Identity identity = faults.anotherCompany ? otherCompanyHead() : Identity{setup.chain, setup.key};
    QByteArray signature =
        signP256Deterministic(identity.key.privateScalar(), QByteArray("kuvra-sync-v1 responder") + record.h2);
    if (faults.badSignature)
        signature[10] = char(signature[10] ^ 0x01);
    Json chain = Json::array();
    for (const DeviceCertificate &certificate : identity.chain)
        chain.push_back(certificate.toJson());
    // Each box key seals a single message in this exchange, so counter 0 is not repeated under one
    // key.
    const QByteArray box = seal(record.responderBoxKey, counterNonce(0),
                                canonicalJsonBytes({{"chain", chain}, {"sig", stdText(signature)}}),
                                record.h2);
    if (!faults.noBox)
        reply["box"] = stdText(box);
    // A float has no canonical form, so that reply goes out as plain JSON text.
    record.message2 = faults.floatValue ? fromUtf8(reply.dump()) : canonicalJsonBytes(reply);
    channel.send(record.message2);

    // The device's identity.
    auto third = reader.next();
    const std::optional<QByteArray> message3 = co_await std::move(third);
    if (!message3)
        refuse("The device left before its identity");
    record.message3 = *message3;
    const Json auth = parseObject(*message3);
    // Exactly two keys are accepted, t and box.
    if (auth.value("t", "") != "auth" || auth.size() != 2)
        refuse("Not the device's identity");
    const QByteArray deviceBox = decoded(auth, "box", -1);
    // Hashes the raw box rather than its base64 text, and does so even when noBox kept it out of
    // the reply.
    record.h3 = hashOf({record.h2, box});
    QByteArray identityBytes;
    try {
        identityBytes = open(record.initiatorBoxKey, deviceBox, counterNonce(0), record.h3);
    } catch (const std::exception &) {
        refuse("The device's identity box does not open");
    }
    const Json deviceIdentity = parseObject(identityBytes);
    if (!deviceIdentity.contains("chain") || !deviceIdentity["chain"].is_array())
        refuse("No chain");
    for (const Json &certificate : deviceIdentity["chain"])
        record.deviceChain.append(DeviceCertificate::fromJson(certificate));
    // The chain is checked before the signature, since the signature is verified with the key in
    // the chain's first certificate.
    try {
        verifyChain(record.deviceChain, setup.anchor);
    } catch (const CertificateRejected &rejected) {
        refuse(rejected.what());
    }
    const QByteArray deviceSignature = decoded(deviceIdentity, "sig", 64);
    if (!verifyP256(record.deviceChain.first().key, QByteArray("kuvra-sync-v1 initiator") + record.h3,
                    deviceSignature))
        refuse("Bad initiator signature");

    // Adding the device's box makes the traffic keys depend on all three messages, so they can't
    // be derived any earlier.
    record.h4 = hashOf({record.h3, deviceBox});
    const QByteArray trafficPrk = hkdfExtract(record.h4, ikm);
    record.initiatorToResponderKey = boxKey(trafficPrk, "kuvra-sync-v1 initiator to responder");
    record.responderToInitiatorKey = boxKey(trafficPrk, "kuvra-sync-v1 responder to initiator");
    co_return record;
}

} // namespace kuvra::testing
