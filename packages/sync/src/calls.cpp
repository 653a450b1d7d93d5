/*
 * Runs calls and signed commands over one secure session, matching each answer to its call by id.
 * exchange() files a SharedResult under a fresh id, sends the frame and waits; readAnswers(),
 * started by the constructor, reads frames and settles those results or publishes topic changes.
 * Both work on a shared State, which outlives the client while they still run. When the session
 * ends or a frame can't be read, the calls still waiting fail with "closed" and new ones are
 * refused.
 */
#include "calls.h"

#include "bytes.h"
#include "canonical_json.h"
#include "detach.h"
#include "errors.h"
#include "json_read.h"
#include "session.h"
#include "signing.h"

#include <map>

namespace kuvra {

using Json = nlohmann::json;

struct CallClient::State {
    std::unique_ptr<SecureSession> session;
    std::shared_ptr<DeviceSigner> signer;
    // The clock and the random source are borrowed and must outlive the calls that use them.
    Clock *clock;
    RandomSource *random;
    std::int64_t nextId = 0;
    std::map<std::int64_t, SharedResult<Json>> waiting;
    Broadcast<QSet<QString>> changes;
    bool closed = false;
    SharedResult<void> done;
};

namespace {

using State = CallClient::State;

// The signed bytes begin with this label, so the checking side must use the same one.
const QByteArray commandLabel = "kuvra-sync-v1 command";
constexpr qsizetype commandNonceLength = 16;

CallFailed sessionEnded()
{
    return CallFailed("closed", "The session has ended");
}

// Removes a call from the waiting ones however its exchange ends, so that a late answer finds
// nobody.
struct Forget {
    State *state;
    std::int64_t id;
    ~Forget() { state->waiting.erase(id); }
};

QCoro::Task<Json> exchange(std::shared_ptr<State> state, QString name, Json message)
{
    if (state->closed)
        throw sessionEnded();
    const std::int64_t id = state->nextId;
    message["t"] = "call";
    message["id"] = id;
    const QByteArray frame = canonicalJsonBytes(message);
    // Counted on only after the message has been encoded, so one that can't be encoded uses up no
    // id.
    ++state->nextId;
    SharedResult<Json> answer;
    // Filed before sending, since the answer can arrive while send() is still waiting.
    state->waiting.emplace(id, answer);
    const Forget forget{state.get(), id};

    bool sent = true;
    try {
        auto sending = state->session->send(frame);
        co_await std::move(sending);
    } catch (...) {
        sent = false;
    }
    if (!sent)
        throw sessionEnded();

    // The limit runs from the end of sending. A timed-out call fails alone and the session stays
    // open; the Head is not told, so a command may still have been carried out.
    const auto timer = state->clock->schedule(CallClient::callLimit, [answer, name]() mutable {
        answer.setError(std::make_exception_ptr(CallFailed("failed", name.toStdString() + " timed out")));
    });
    // The call is the answer's only waiter.
    auto waiting = answer.take();
    Json result = co_await std::move(waiting);
    co_return result;
}

std::optional<SharedResult<Json>> waitingFor(const State &state, const Json &message)
{
    const auto id = message.find("id");
    if (id == message.end())
        return std::nullopt;
    const std::optional<std::int64_t> number = json::asInt(*id);
    if (!number)
        return std::nullopt;
    const auto found = state.waiting.find(*number);
    if (found == state.waiting.end())
        return std::nullopt;
    // Returns a copy, which shares the result: settling it may resume the caller, whose Forget
    // then erases the map entry.
    return found->second;
}

QSet<QString> topicsOf(const Json &notice)
{
    QSet<QString> topics;
    const auto found = notice.find("topics");
    if (found == notice.end() || found->is_null())
        return topics;
    // Any other type throws and so ends the client, whereas a non-string entry in the list is just
    // skipped.
    if (!found->is_array())
        throw TypeError("topics must be a list, not " + json::kindName(*found));
    for (const Json &topic : *found) {
        if (topic.is_string())
            topics.insert(QString::fromStdString(topic.get<std::string>()));
    }
    return topics;
}

// Throws for a frame that is not JSON or has a mistyped field, which ends the client.
void handleFrame(State &state, const QByteArray &frame)
{
    Json message = json::parse(frame);
    if (!message.is_object())
        return;
    const auto type = message.find("t");
    if (type == message.end() || !type->is_string())
        return;
    const std::string &kind = type->get_ref<const std::string &>();
    if (kind == "changed") {
        state.changes.publish(topicsOf(message));
    } else if (kind == "result") {
        if (auto answer = waitingFor(state, message)) {
            // Moved out, not copied: an answer can be large.
            const auto result = message.find("r");
            answer->setValue(result == message.end() ? Json() : std::move(*result));
        }
    } else if (kind == "error") {
        if (auto answer = waitingFor(state, message)) {
            const std::string code = json::optionalString(message, "code").value_or("failed");
            const std::string text = json::optionalString(message, "msg").value_or("");
            answer->setError(std::make_exception_ptr(CallFailed(code, text)));
        }
    }
}

QCoro::Task<void> readAnswers(std::shared_ptr<State> state)
{
    try {
        while (true) {
            auto next = state->session->incoming().next();
            const std::optional<QByteArray> frame = co_await std::move(next);
            if (!frame)
                break;
            handleFrame(*state, *frame);
        }
    } catch (...) {
        // A broken session or an unreadable answer: the client cannot tell which call anything
        // after it belongs to, so it ends like a closed session.
    }
    // Set before the first wait below, so that exchange() refuses new calls; one filed after the
    // map is emptied would get no "closed" error.
    state->closed = true;
    // A failure to close is ignored, because the waiting calls must still be failed.
    try {
        auto closing = state->session->close();
        co_await std::move(closing);
    } catch (...) {
    }
    // Taken out first: a failed caller may run and leave the map while this walks it.
    const auto waiting = std::exchange(state->waiting, {});
    for (const auto &[id, answer] : waiting) {
        SharedResult<Json> pending = answer;
        pending.setError(std::make_exception_ptr(sessionEnded()));
    }
    state->changes.finish();
    // Comes last, so that close() returns after the waiting calls have been failed and the
    // listeners ended.
    state->done.setValue();
}

QCoro::Task<void> closeSession(std::shared_ptr<State> state)
{
    auto closing = state->session->close();
    co_await std::move(closing);
}

} // namespace

CallClient::CallClient(std::unique_ptr<SecureSession> session,
                       std::shared_ptr<DeviceSigner> signer, CallOptions options)
    : state_(std::make_shared<State>())
{
    state_->session = std::move(session);
    state_->signer = std::move(signer);
    state_->clock = options.clock;
    state_->random = options.random;
    // The purpose record is handed to the session ahead of any call's frame.
    detach(state_->session->send(canonicalJsonBytes(purposeRecord(SessionPurpose::calls))),
           "Opening the calls session");
    readAnswers(state_);
}

// Starts the closing without waiting for it; closeSession() and readAnswers() hold the state
// meanwhile.
CallClient::~CallClient()
{
    detach(closeSession(state_), "Closing the calls session");
}

QCoro::Task<Json> CallClient::call(QString name, Json arguments)
{
    // A local copy keeps the state alive if the client is destroyed while this waits.
    auto state = state_;
    auto exchanging = exchange(state, name, Json{{"m", name.toStdString()}, {"a", std::move(arguments)}});
    Json result = co_await std::move(exchanging);
    co_return result;
}

QCoro::Task<Json> CallClient::command(QString name, Json arguments)
{
    auto state = state_;
    const std::int64_t at = state->clock->nowMs();
    // 16 random bytes make 24 characters of text. The same time, nonce and arguments must go into
    // both the signed fields and the message, or the signature won't match what is sent.
    const std::string nonce = bytes::toBase64UrlText(state->random->bytes(commandNonceLength));
    // The Head checks company and device against the session, so they are signed but not sent.
    const Json signedFields = {
        {"a", arguments},
        {"at", at},
        {"company", state->session->peer().company.toStdString()},
        {"device", state->signer->deviceId().toStdString()},
        {"m", name.toStdString()},
        {"n", nonce},
    };
    auto signing = state->signer->sign(commandLabel + canonicalJsonBytes(signedFields));
    const QByteArray signature = co_await std::move(signing);
    Json message = {
        {"m", name.toStdString()},
        {"a", std::move(arguments)},
        {"cmd", {{"at", at}, {"n", nonce}, {"sig", bytes::toBase64UrlText(signature)}}},
    };
    auto exchanging = exchange(state, name, std::move(message));
    Json result = co_await std::move(exchanging);
    co_return result;
}

Broadcast<QSet<QString>> &CallClient::changes()
{
    return state_->changes;
}

const SecureSession &CallClient::session() const
{
    return *state_->session;
}

bool CallClient::closed() const
{
    return state_->closed;
}

QCoro::Task<void> CallClient::close()
{
    auto state = state_;
    // readAnswers() closes the session as well, so SecureSession::close() runs more than once and
    // must bear that.
    auto closing = closeSession(state);
    co_await std::move(closing);
    auto finished = state->done.wait();
    co_await std::move(finished);
}

} // namespace kuvra
