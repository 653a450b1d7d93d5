/*
 * Runs the joining device's side of a short-code join. exchange() sends a SPAKE2 share, checks the
 * Head's confirmation, sends its own and then opens the sealed offer with a key derived from the
 * session, taking each answer through nextMessage(). joinWithCode() wraps this: on success channel
 * and reader move together into the result, on failure the channel is closed and the error becomes
 * a JoinRefused.
 */
#include "join_with_code.h"

#include "bytes.h"
#include "canonical_json.h"
#include "carried_on_channel.h"
#include "crypto_util.h"
#include "errors.h"
#include "frame_reader.h"
#include "json_read.h"
#include "spake2.h"

namespace kuvra {
namespace {

using Json = nlohmann::json;

// Both sides must feed the same label bytes into their derivations; changing one here alone gives
// keys that do not match the Head's.
const QByteArray deviceIdentity = "kuvra-sync-v1 join device";
const QByteArray headIdentity = "kuvra-sync-v1 join head";
const QByteArray offerKeyLabel = "kuvra-sync-v1 join offer";

QCoro::Task<Json> nextMessage(FrameReader &reader, std::chrono::milliseconds limit)
{
    auto waiting = reader.next(limit);
    FrameReader::Read read = co_await waiting;
    if (read.outcome == FrameReader::Outcome::TimedOut)
        throw JoinRefused("Join timeout");
    if (read.outcome == FrameReader::Outcome::Ended)
        throw JoinRefused("Channel closed");
    Json message = json::parse(read.frame);
    json::requireObject(message, "message");
    co_return message;
}

// A byte value the Head must send: "No <key>" when it is absent or not a text.
QByteArray bytesField(const Json &message, const char *key)
{
    const auto found = message.find(key);
    if (found == message.end() || !found->is_string())
        throw JoinRefused(std::string("No ") + key);
    return bytes::fromBase64Url(found->get_ref<const std::string &>());
}

QCoro::Task<EnrolmentQr> exchange(FrameChannel &channel, FrameReader &reader, const JoinCode &code,
                                  const JoinOptions &options)
{
    Spake2 side = Spake2::start(deviceIdentity, headIdentity, code.w(), *options.random);
    channel.send(canonicalJsonBytes({{"pA", bytes::toBase64UrlText(side.message())}, {"t", "join"}, {"v", 1}}));

    // The limit holds for each message, so the two waits together may last up to 60 seconds.
    auto waitingShare = nextMessage(reader, joinMessageLimit);
    const Json answer = co_await waitingShare;
    const QByteArray pB = bytesField(answer, "pB");
    const QByteArray cB = bytesField(answer, "cB");
    const Spake2Keys keys = side.finish(pB);
    // Must pass before cA is sent or a box is opened: a Head with another code derives other keys,
    // so its cB does not match.
    if (!keys.confirms(cB))
        throw JoinRefused("Wrong code");
    channel.send(canonicalJsonBytes({{"cA", bytes::toBase64UrlText(keys.confirmationA())}}));

    auto waitingOffer = nextMessage(reader, joinMessageLimit);
    const Json sealed = co_await waitingOffer;
    const QByteArray box = bytesField(sealed, "box");
    // The label keeps this key apart from others derived from the same session key. Nonce 0 does
    // not repeat under it, as one box is opened per session.
    const QByteArray offerKey = hkdfExpand(hkdfExtract({}, keys.sessionKey), offerKeyLabel, 32);
    const Json plain = json::parse(open(offerKey, box, counterNonce(0)));
    const auto offer = plain.is_object() ? plain.find("offer") : plain.end();
    if (!plain.is_object() || offer == plain.end() || !offer->is_object())
        throw JoinRefused("No offer");
    co_return EnrolmentQr::parse(QString::fromStdString(offer->dump()));
}

} // namespace

QCoro::Task<JoinedByCode> joinWithCode(std::unique_ptr<FrameChannel> channel, JoinCode code,
                                       JoinOptions options)
{
    auto reader = std::make_unique<FrameReader>(channel->incoming(), *options.clock);
    std::optional<EnrolmentQr> enrolmentCode;
    // A catch block cannot contain co_await, so the exception is kept here and handled once the
    // channel has been closed.
    std::exception_ptr failure;
    try {
        auto running = exchange(*channel, *reader, code, options);
        enrolmentCode.emplace(co_await running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reader->stop();
        auto closing = channel->close();
        co_await closing;
        // Rethrown to sort it by type: a JoinRefused passes unchanged, the others keep their
        // message inside a new one.
        try {
            std::rethrow_exception(failure);
        } catch (const JoinRefused &) {
            throw;
        } catch (const Spake2Failed &failed) {
            throw JoinRefused(failed.message());
        } catch (const std::exception &error) {
            throw JoinRefused(error.what());
        }
    }
    JoinedByCode joined{*enrolmentCode,
                        std::make_unique<CarriedOnChannel>(std::move(channel), std::move(reader))};
    co_return joined;
}

} // namespace kuvra
