// Whatever a responder answers to the device's hello, the handshake ends in SessionRejected
// (never a crash, a hang or an open session) and the channel is closed.
//
// The first byte picks how the rest is used. Even: the rest is the responder's frame as it is.
// Odd: the rest is a hello object and, after a zero byte, the plaintext of an identity box; the
// harness fills in a real ephemeral key and seals the box under the right keys, so that inputs
// reach the box's chain and signature checks behind the AEAD.
#include "sync/bytes.h"
#include "sync/canonical_json.h"
#include "sync/certificate.h"
#include "sync/company_secret.h"
#include "sync/crypto_util.h"
#include "sync/errors.h"
#include "fuzz_doubles.h"
#include "sync/frame_channel.h"
#include "sync/json_read.h"
#include "sync/session.h"
#include "sync/signing.h"

#include <botan/curve25519.h>

#include <cstdlib>

using namespace kuvra;
using Json = nlohmann::json;

namespace {

class MemoryChannel final : public FrameChannel {
public:
    EventStream<QByteArray> &incoming() override { return incoming_; }
    void send(const QByteArray &frame) override
    {
        if (closed)
            throw StateError("The channel is closed");
        sent.push_back(frame);
    }
    QCoro::Task<void> close() override
    {
        closed = true;
        incoming_.finish();
        co_return;
    }

    EventStream<QByteArray> incoming_;
    std::vector<QByteArray> sent;
    bool closed = false;
};

QByteArray scalar(char last)
{
    QByteArray bytes(32, '\0');
    bytes[31] = last;
    return bytes;
}

const CompanySecret secret(QByteArray(32, '\x07'), 0);
const QByteArray responderSeed(32, '\x33');

struct Outcome {
    bool done = false;
    bool rejected = false;
};

QCoro::Task<void> handshake(std::unique_ptr<FrameChannel> channel, Outcome *outcome)
{
    static const P256SoftwareKey root = P256SoftwareKey::fromPrivateScalar("root", scalar(1));
    static const auto key = std::make_shared<P256SoftwareKey>(
        P256SoftwareKey::fromPrivateScalar("owner-1", scalar(2)));
    DeviceCertificate leaf;
    leaf.company = "co-fuzz";
    leaf.device = key->deviceId();
    leaf.role = DeviceRole::owner;
    leaf.person = "p-owner";
    leaf.key = key->publicKey();
    leaf.issuer = "root";
    static fuzz::NeverClock clock;
    static fuzz::FixedRandom random;
    try {
        auto session = initiateSession(std::move(channel), {"co-fuzz", root.publicKey()}, nullptr,
                                       SessionIdentity({leaf}, key), {}, secret, {&clock, &random});
        co_await std::move(session);
    } catch (const SessionRejected &) {
        outcome->rejected = true;
    }
    outcome->done = true;
}

std::string base64Url(const QByteArray &data)
{
    return bytes::toStdString(bytes::toBase64Url(data));
}

// A hello whose "e" and "box" are right for the device's hello, from the given fields and box
// plaintext; nothing when the fields are no JSON object or have no canonical form.
std::optional<QByteArray> sealedHello(const QByteArray &deviceHello, const QByteArray &fields,
                                      const QByteArray &boxPlaintext)
{
    try {
        Json hello = json::parse(fields);
        if (!hello.is_object())
            return std::nullopt;
        const Botan::Curve25519_PrivateKey ephemeral(
            Botan::secure_vector<uint8_t>(responderSeed.begin(), responderSeed.end()));
        const std::vector<uint8_t> publicValue = ephemeral.public_value();
        hello["e"] = base64Url(QByteArray(reinterpret_cast<const char *>(publicValue.data()),
                                          qsizetype(publicValue.size())));
        hello.erase("box");
        const QByteArray h2 = hashOf({hashOf({deviceHello}), canonicalJsonBytes(hello)});
        const Json device = json::parse(deviceHello);
        const QByteArray deviceKey = bytes::fromBase64Url(device["e"].get<std::string>());
        const auto shared = ephemeral.agree(reinterpret_cast<const uint8_t *>(deviceKey.constData()),
                                            size_t(deviceKey.size()));
        const QByteArray ikm =
            QByteArray(reinterpret_cast<const char *>(shared.data()), qsizetype(shared.size()))
            + secret.sessionPsk();
        const QByteArray boxKey =
            hkdfExpand(hkdfExtract(h2, ikm), "kuvra-sync-v1 responder box", 32);
        hello["box"] = base64Url(seal(boxKey, counterNonce(0), boxPlaintext, h2));
        const std::string text = hello.dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool sealed = data[0] & 1;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    auto owned = std::make_unique<MemoryChannel>();
    MemoryChannel *channel = owned.get();
    Outcome outcome;
    auto running = handshake(std::move(owned), &outcome);
    // Everything above runs at once: the device has sent its hello and waits for the answer.
    if (outcome.done || channel->sent.size() != 1)
        std::abort();

    std::optional<QByteArray> frame;
    if (sealed) {
        const qsizetype split = rest.indexOf('\0');
        if (split >= 0)
            frame = sealedHello(channel->sent.front(), rest.left(split), rest.mid(split + 1));
    }
    EventStream<QByteArray> incoming = channel->incoming_;
    incoming.push(frame.value_or(rest));
    incoming.finish();

    if (!outcome.done || !outcome.rejected)
        std::abort();
    return 0;
}
