/*
 * Runs the Head's end of one device's link. After the handshake, run opens the incoming frames one
 * by one and passes them to handle, which gives them to the sync service or turns them into a
 * call, checks a command's signature and answers from the test's script. Replies leave through
 * sendSealed. Each direction has its own key and counter, and both ends must count alike, so
 * frames have to be sent in the order they were sealed. A failure in run ends the session and
 * leaves its text in refusal_.
 */
#include "head/head_setup.h"

#include "support/run_task.h"
#include "sync/bytes.h"
#include "sync/canonical_json.h"
#include "sync/json_read.h"
#include "sync/crypto_util.h"
#include "sync/detach.h"

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

} // namespace

CallAnswer CallAnswer::withResult(Json value)
{
    CallAnswer answer;
    answer.result = std::move(value);
    return answer;
}

CallAnswer CallAnswer::withError(std::optional<std::string> code, std::optional<std::string> message)
{
    CallAnswer answer;
    answer.kind = Kind::Error;
    answer.code = std::move(code);
    answer.message = std::move(message);
    return answer;
}

CallAnswer CallAnswer::none()
{
    CallAnswer answer;
    answer.kind = Kind::None;
    return answer;
}

CallAnswer CallAnswer::drop()
{
    CallAnswer answer;
    answer.kind = Kind::Drop;
    return answer;
}

// Members are initialised in the order the class declares them, and reader_ needs channel_ and
// setup_ to be filled already.
HeadConnection::HeadConnection(std::unique_ptr<FrameChannel> channel, std::shared_ptr<const Setup> setup)
    : channel_(std::move(channel)), setup_(std::move(setup)),
      reader_(std::make_unique<FrameReader>(channel_->incoming(), *setup_->clock))
{
}

HeadConnection::~HeadConnection() = default;

// Kept apart from the constructor because run calls shared_from_this, which throws until a
// shared_ptr owns the connection.
void HeadConnection::start()
{
    run();
}

// The flag is set before the reader stops, since run checks it after its loop ends and then leaves
// the channel unclosed.
void HeadConnection::shutDown()
{
    shutDown_ = true;
    delayed_.clear();
    reader_->stop();
}

QCoro::Task<void> HeadConnection::run()
{
    // Keeps the connection alive while the coroutine is suspended, even if its other owners let
    // go.
    const auto self = shared_from_this();
    try {
        auto handshake = respond(*channel_, *reader_, *setup_);
        std::optional<HandshakeRecord> record = co_await std::move(handshake);
        if (!record) {
            // Told to stay silent: it only waits for the device to hang up.
            while (true) {
                auto next = reader_->next();
                if (!co_await std::move(next))
                    break;
            }
            ended_ = true;
            co_return;
        }
        record_ = std::move(*record);
        if (setup_->faults.frameAfterAuth)
            sendSealed(TestHead::earlyFrame);
        while (true) {
            auto next = reader_->next();
            const std::optional<QByteArray> frame = co_await std::move(next);
            if (!frame)
                break;
            // Kept before opening, so a frame that fails to open is in raw_ but not in opened_.
            raw_.push_back(*frame);
            QByteArray plaintext;
            try {
                // The nonce comes from the running count of opened frames, so a lost, repeated or
                // reordered frame does not open and ends the session.
                plaintext = open(record_->initiatorToResponderKey, *frame, counterNonce(receiveCounter_));
            } catch (const std::exception &error) {
                throw HeadRefusal(std::string("A frame did not open: ") + error.what());
            }
            ++receiveCounter_;
            ++openedTotal_;
            // Must come before handle, which looks at the size of opened_ to recognise the first
            // frame.
            opened_.push_back(plaintext);
            handle(plaintext);
        }
    } catch (const std::exception &error) {
        refusal_ = error.what();
    }
    ended_ = true;
    if (shutDown_)
        co_return;
    auto closing = closeOnce();
    co_await std::move(closing);
}

// Both run and closeChannel can get here. The flag goes up before the first wait, so a second
// caller returns at once, without waiting for the close to finish.
QCoro::Task<void> HeadConnection::closeOnce()
{
    if (std::exchange(closed_, true))
        co_return;
    auto closing = channel_->close();
    co_await std::move(closing);
}

void HeadConnection::handle(const QByteArray &plaintext)
{
    // Bulk frames that are no JSON object at all are only counted, without a parse attempt.
    if (!plaintext.startsWith('{'))
        return;
    Json message;
    try {
        message = json::parse(plaintext);
    } catch (const std::exception &) {
        return;
    }
    // After the opening message, JSON objects go to the sync service and are no longer read as
    // calls.
    if (syncing_) {
        setup_->sync->received(*this, message);
        return;
    }
    if (opened_.size() == 1 && setup_->sync && message == Json{{"t", "open"}, {"for", "sync"}}) {
        syncing_ = true;
        setup_->sync->opened(*this);
        return;
    }
    if (!message.is_object() || message.value("t", "") != "call")
        return;
    ReceivedCall call;
    call.id = message.value("id", std::int64_t(-1));
    call.name = QString::fromStdString(message.value("m", ""));
    call.arguments = message.value("a", Json());
    call.frame = plaintext;
    if (record_ && !record_->deviceChain.isEmpty())
        call.device = record_->deviceChain.first();
    if (message.contains("cmd")) {
        call.cmd = message["cmd"];
        call.signatureValid = verifyCommand(call);
    }
    calls_.push_back(call);
    // The call is already in calls_, so a test can see the refused command, but the script is not
    // asked.
    if (call.cmd && !call.signatureValid) {
        sendAnswer(call.id, CallAnswer::withError("forbidden", "The command does not hold"));
        return;
    }
    const CallAnswer reply = setup_->script
                                 ? setup_->script(call)
                                 : CallAnswer::withResult({{"m", call.name.toStdString()}, {"a", call.arguments}});
    answer(call, reply);
}

// The signature covers the company and the device, which the device does not send: the Head
// supplies them from the session, so a command cannot be carried to another company or device.
bool HeadConnection::verifyCommand(const ReceivedCall &call)
{
    try {
        const Json &cmd = *call.cmd;
        // The size is fixed at three and at, n and sig are each read, so a command with a further
        // field is refused.
        if (!cmd.is_object() || cmd.size() != 3 || !cmd.at("at").is_number_integer())
            return false;
        const std::string nonceText = cmd.at("n").get<std::string>();
        const QByteArray nonce = bytes::fromBase64Url(nonceText);
        const QByteArray signature = bytes::fromBase64Url(cmd.at("sig").get<std::string>());
        if (nonce.size() != 16 || signature.size() != 64)
            return false;
        const Json signedFields = {
            {"a", call.arguments},
            {"at", cmd.at("at")},
            {"company", setup_->anchor.company.toStdString()},
            {"device", record_->deviceChain.first().device.toStdString()},
            {"m", call.name.toStdString()},
            {"n", nonceText},
        };
        const QByteArray message = QByteArray("kuvra-sync-v1 command") + canonicalJsonBytes(signedFields);
        if (!verifyP256(record_->deviceChain.first().key, message, signature))
            return false;
        // Looked up after the signature, so a command that fails that check does not use up its
        // nonce. A second command with the same nonce is refused.
        if (nonces_.contains(nonce))
            return false;
        nonces_.insert(nonce);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Decides when a reply leaves. A held reply follows the next one sent from here: with call 5 held,
// answering call 6 sends 6 and then 5. The delay is looked at before the hold, so a delayed reply
// is not held, and when it goes out it does not release the held ones.
void HeadConnection::answer(const ReceivedCall &call, const CallAnswer &reply)
{
    if (reply.kind == CallAnswer::Kind::None)
        return;
    if (reply.kind == CallAnswer::Kind::Drop) {
        closeChannel();
        return;
    }
    if (reply.delay.count() > 0) {
        CallAnswer later = reply;
        later.delay = {};
        // A weak pointer, so a waiting answer does not keep a dropped connection alive.
        std::weak_ptr<HeadConnection> weak = weak_from_this();
        const std::int64_t id = call.id;
        delayed_.push_back(setup_->clock->schedule(reply.delay, [weak, id, later] {
            if (auto self = weak.lock())
                self->sendAnswer(id, later);
        }));
        return;
    }
    if (reply.holdForNext) {
        held_.emplace_back(call.id, reply);
        return;
    }
    sendAnswer(call.id, reply);
    for (const auto &[id, heldReply] : std::exchange(held_, {}))
        sendAnswer(id, heldReply);
}

void HeadConnection::answerHeld(std::int64_t id, const CallAnswer &reply)
{
    sendAnswer(id, reply);
}

void HeadConnection::sendAnswer(std::int64_t id, const CallAnswer &reply)
{
    // The raw text is pasted in unparsed: id 7 with the raw text 1.0 gives
    // {"id":7,"r":1.0,"t":"result"}. This path returns before twice is looked at.
    if (reply.kind == CallAnswer::Kind::Result && reply.rawResult) {
        sendSealed(QByteArray::fromStdString("{\"id\":" + std::to_string(id) + ",\"r\":" + *reply.rawResult
                                             + ",\"t\":\"result\"}"));
        return;
    }
    Json frame = {{"t", reply.kind == CallAnswer::Kind::Error ? "error" : "result"}, {"id", id}};
    if (reply.kind == CallAnswer::Kind::Result && reply.result)
        frame["r"] = *reply.result;
    if (reply.code)
        frame["code"] = *reply.code;
    if (reply.message)
        frame["msg"] = *reply.message;
    sendJson(frame);
    // Sealed afresh under the next counter, so the device can open both copies.
    if (reply.twice)
        sendJson(frame);
}

// Needs record_ to be set. Counting up with each seal keeps a nonce from being used twice under
// this key.
QByteArray HeadConnection::sealNext(const QByteArray &plaintext)
{
    return seal(record_->responderToInitiatorKey, counterNonce(sendCounter_++), plaintext);
}

void HeadConnection::sendSealed(const QByteArray &plaintext)
{
    // The device may count the link as open before this side has finished its handshake: what a
    // test sends right after the device connected waits for the session's keys.
    if (!handshakeDone() && !waitForHandshake())
        return;
    sendRaw(sealNext(plaintext));
}

void HeadConnection::sendJson(const Json &message)
{
    sendSealed(canonicalJsonBytes(message));
}

void HeadConnection::sendChanged(const Json &topics)
{
    sendJson({{"t", "changed"}, {"topics", topics}});
}

// Sends the bytes as they are, without sealing them or moving the counter.
void HeadConnection::sendRaw(const QByteArray &frame)
{
    try {
        channel_->send(frame);
    } catch (const std::exception &) {
        // The device has gone; what it would have got no longer matters.
    }
}

// Stopping the reader ends the loop in run, which may then call closeOnce as well.
void HeadConnection::closeChannel()
{
    reader_->stop();
    detach(closeOnce(), "Closing the Head's channel");
}

// The counters and nonces_ stay, so later frames still open and a used command nonce is still
// refused.
void HeadConnection::forget()
{
    opened_.clear();
    raw_.clear();
    calls_.clear();
}

bool HeadConnection::waitForHandshake()
{
    return spinUntil([&] { return record_.has_value() || refusal_ || ended_; }) && record_.has_value();
}

// Waiting stops early when the session ends, so the count is checked again: two frames opened out
// of three wanted gives false.
bool HeadConnection::waitForOpened(std::size_t count)
{
    return spinUntil([&] { return opened_.size() >= count || ended_; }) && opened_.size() >= count;
}

bool HeadConnection::waitForCalls(std::size_t count)
{
    return spinUntil([&] { return calls_.size() >= count || ended_; }) && calls_.size() >= count;
}

bool HeadConnection::waitForEnd()
{
    return spinUntil([&] { return ended_; });
}

Clock &HeadConnection::clock() const
{
    return *setup_->clock;
}

} // namespace kuvra::testing
