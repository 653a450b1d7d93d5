/*
 * Plays the Head's part when a device joins with a short code. hostAt waits at the relay under a
 * point derived from the code and then starts a coroutine that runs SPAKE2 as side B. Once the
 * device's confirmation matches, the coroutine sends the enrolment code sealed under a key from
 * that exchange and hands the same channel and reader to the enrolment responder. What happened,
 * including the text of a failure, goes into the shared record.
 */
#include "head/join_responder.h"
#include "head/responder_frames.h"

#include "head/relay_host_channel.h"
#include "head/spake2_side_b.h"
#include "relay/test_certificates.h"
#include "relay/test_relay.h"
#include "support/run_task.h"
#include "sync/bytes.h"
#include "sync/canonical_json.h"
#include "sync/json_read.h"
#include "sync/crypto_util.h"
#include "sync/detach.h"

#include <botan/bigint.h>

#include <stdexcept>

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

std::string b64(const QByteArray &data)
{
    return bytes::toStdString(bytes::toBase64Url(data));
}

// A value that is not a text throws, which ends the join with that message as its refusal.
QByteArray unb64(const Json &value)
{
    if (!value.is_string())
        throw std::runtime_error("not a text");
    return bytes::fromBase64Url(value.get<std::string>());
}

} // namespace

// The reader is built on the channel's incoming side. Members are destroyed in reverse order, so
// it goes before the channel does.
struct JoinResponder::Connection {
    std::unique_ptr<FrameChannel> channel;
    std::unique_ptr<FrameReader> reader;
};

JoinResponder::JoinResponder(QString code, EnrolmentResponder &enrolment, Clock &clock, RandomSource &random)
    : code_(std::move(code)), enrolment_(enrolment), clock_(&clock), random_(&random)
{
}

JoinResponder::~JoinResponder()
{
    if (connection_)
        connection_->reader->stop();
}

// Only the first three characters count, so codes that share them lead to the same point at the
// relay.
QString JoinResponder::joinPointOf(const QString &code)
{
    return QString::fromLatin1(bytes::toHex(hashOf({"kuvra-sync-v1 join " + code.left(3).toUtf8()})));
}

// Uses the whole code. The 48 bytes are reduced modulo the order of P-256, which is 32 bytes long;
// the 16 extra bytes make the bias of the remainder negligible. The result is padded to 32 bytes
// even when the number is smaller.
QByteArray JoinResponder::scalarOf(const QString &code)
{
    const QByteArray wide = hkdfExpand(hkdfExtract("kuvra-sync-v1 join", code.toUtf8()), {}, 48);
    const Botan::BigInt order("0xffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
    const Botan::BigInt w = Botan::BigInt(reinterpret_cast<const uint8_t *>(wide.constData()), 48) % order;
    const auto encoded = Botan::BigInt::encode_1363(w, 32);
    return QByteArray(reinterpret_cast<const char *>(encoded.data()), 32);
}

void JoinResponder::hostAt(TestRelay &relay)
{
    const QString point = joinPoint();
    connection_ = std::make_shared<Connection>();
    connection_->channel = std::make_unique<RelayHostChannel>(relay.url("/v1/host/" + point),
                                                              TestCertificates::get().clientConfiguration());
    connection_->reader = std::make_unique<FrameReader>(connection_->channel->incoming(), *clock_);
    // Waits until the relay knows this host, so a device that comes after hostAt returns finds it
    // there.
    if (!spinUntil([&] { return relay.waitingHead(point) != nullptr; }))
        throw std::runtime_error("The join responder could not host at the relay");

    // The lambda captures nothing on purpose of lifetime: captures would live in the lambda
    // object, which is gone when hostAt returns, while parameters are kept in the coroutine's own
    // frame.
    auto run = [](JoinResponder *self, std::shared_ptr<Connection> held,
                  std::shared_ptr<JoinRecord> record) -> QCoro::Task<void> {
        // What is needed from self is taken before the first co_await. enrolment stays a
        // reference, so that responder must outlive the join.
        const JoinFaults faulty = self->faults;
        EnrolmentResponder &enrolment = self->enrolment_;
        QString code = self->code_;
        // Changes the eighth character, past the three that make the join point, so the device
        // still meets this host but the two sides derive different keys.
        if (faulty.wrongCode)
            code[7] = code[7] == u'Z' ? u'Y' : u'Z';
        const QByteArray w = scalarOf(code);
        const QByteArray y = self->random_->bytes(32);
        FrameChannel &channel = *held->channel;
        FrameReader &reader = *held->reader;
        bool enrolled = false;
        try {
            auto waitingShare = nextFrame(reader);
            const Json hello = json::parse(co_await waitingShare);
            if (hello.at("t") != "join" || hello.at("v") != 1 || hello.size() != 3)
                throw std::runtime_error("not a join");
            record->pA = unb64(hello.at("pA"));
            if (faulty.silent) {
                auto holding = hold(reader);
                co_await holding;
                record->ended = true;
                co_return;
            }
            const Spake2SideB side = Spake2SideB::start("kuvra-sync-v1 join device", "kuvra-sync-v1 join head", w, y);
            const Spake2SideB::Keys keys = side.finish(record->pA);
            record->transcript = keys.transcript;
            record->ke = keys.ke;
            QByteArray pB = side.share;
            // The keys were finished with the true share, so only the point sent is spoilt:
            // flipping the lowest bit of its last byte moves it off the curve.
            if (faulty.offCurvePb)
                pB[64] = char(pB[64] ^ 0x01);
            QByteArray cB = keys.macB;
            if (faulty.wrongCb)
                cB[0] = char(cB[0] ^ 0x01);
            channel.send(canonicalJsonBytes({{"cB", b64(cB)}, {"pB", b64(pB)}}));

            auto waitingConfirmation = nextFrame(reader);
            const Json confirmation = json::parse(co_await waitingConfirmation);
            // Stored before the throw, so the record shows the failed confirmation. The offer
            // below is not sent without a match.
            record->cAValid = equalInConstantTime(unb64(confirmation.at("cA")), keys.macA);
            if (!record->cAValid)
                throw std::runtime_error("Wrong code");

            const QByteArray offerKey = hkdfExpand(hkdfExtract(QByteArray(32, '\0'), keys.ke),
                                                   "kuvra-sync-v1 join offer", 32);
            const Json plain = faulty.noOffer ? Json{{"code", enrolment.codeJson()}}
                                              : Json{{"offer", enrolment.codeJson()}};
            // The fixed nonce is used once under this key, which comes from this exchange and
            // seals a single box.
            const QByteArray box = seal(offerKey, QByteArray(12, '\0'), canonicalJsonBytes(plain));
            channel.send(canonicalJsonBytes({{"box", b64(box)}}));
            // Set before enrolment starts, so a failure from here on goes straight to closing,
            // while an earlier one goes through hold first.
            enrolled = true;
            auto enrolling = enrolment.respond(channel, reader, record->enrolment);
            co_await enrolling;
        } catch (const std::exception &error) {
            record->refusal = error.what();
        }
        if (!enrolled) {
            auto holding = hold(reader);
            co_await holding;
        }
        auto closing = channel.close();
        co_await closing;
        // Set after the close, so waitForEnd returns when the channel has been dealt with too.
        record->ended = true;
    };
    detach(run(this, connection_, record_), "The join responder");
}

bool JoinResponder::waitForEnd()
{
    return spinUntil([&] { return record_->ended; });
}

} // namespace kuvra::testing
